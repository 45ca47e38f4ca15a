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
# DLLs next to the dependency prefix's: Qt, ICU, libjpeg-turbo and the compiler's runtime.
if [ -n "${MARLO_WINDOWS_PREFIX:-}" ]; then
  bin="Z:${MARLO_WINDOWS_PREFIX//\//\\}\\bin"
  export WINEPATH="$bin${WINEPATH:+;$WINEPATH}"
fi
exec "$wine" "$@"
