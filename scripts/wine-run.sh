#!/usr/bin/env bash
# Runs a Windows program of the cross-build under wine: a wine prefix of its own (MARLO_WINEPREFIX,
# by default one beside the dependency cache folder), no debugger dialogs, the dependency prefix's
# DLLs on the path, Qt's logging on standard error and the off-screen display unless told otherwise.
# MARLO_WINE_GRAPHICS=x11 runs with wine's X11 driver on $DISPLAY (a wine prefix of its own);
# by default windows are made without any display (wine's null driver).
set -euo pipefail
prefix_root="${MARLO_WINDOWS_DEPS:-${XDG_CACHE_HOME:-$HOME/.cache}/marlo-windows-deps}"
graphics="${MARLO_WINE_GRAPHICS:-null}"
export WINEPREFIX="${MARLO_WINEPREFIX:-$prefix_root/wineprefix-$graphics}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}"
export WINEQT_FORCE_STDERR_LOGGING=1
if [ "$graphics" = null ]; then
  export WINEQT_QPA_PLATFORM="${WINEQT_QPA_PLATFORM:-offscreen}"
fi
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine="$(command -v wine64 || command -v wine)"
if [ ! -f "$WINEPREFIX/.marlo-ready" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  "$wine" wineboot --init >/dev/null 2>&1 || true
  "$wine" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d "$graphics" /f >/dev/null 2>&1
  "$(dirname "$wine")/wineserver" -w 2>/dev/null || true
  touch "$WINEPREFIX/.marlo-ready"
fi
# `wine-run.sh --server start` keeps the wine prefix's server (and the services it starts) running
# until `wine-run.sh --server stop`. Otherwise the server ends with the last program of the
# prefix, and a test run starts and stops one for nearly every test: a second each, and a program
# whose end meets the next server's start can stay waiting for a minute or more after it finished.
if [ "${1:-}" = "--server" ]; then
  server="$(dirname "$wine")/wineserver"
  case "${2:-}" in
  start)
    # A server that is still ending (or serving another run) is waited for, two minutes at most.
    if ! "$server" -p 2>/dev/null; then
      timeout 120 "$server" -w 2>/dev/null || true
      "$server" -p 2>/dev/null || echo "wine-run: $WINEPREFIX has a server of another run" >&2
    fi
    "$wine" wineboot >/dev/null 2>&1 || true
    ;;
  stop) "$server" -k 2>/dev/null || true ;;
  *)
    echo "usage: wine-run.sh --server start|stop" >&2
    exit 2
    ;;
  esac
  exit 0
fi
# DLLs next to the dependency prefix's: Qt, ICU, libjpeg-turbo and the compiler's runtime.
if [ -n "${MARLO_WINDOWS_PREFIX:-}" ]; then
  bin="Z:${MARLO_WINDOWS_PREFIX//\//\\}\\bin"
  export WINEPATH="$bin${WINEPATH:+;$WINEPATH}"
fi
exec "$wine" "$@"
