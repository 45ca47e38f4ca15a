#!/usr/bin/env bash
# Runs a Windows program of the cross-build under wine: a wine prefix of its own (MARLO_WINEPREFIX,
# by default one beside the build's cache folder), no debugger dialogs, the dependency prefix's
# DLLs on the path, Qt's logging on standard error and the off-screen display unless told otherwise.
set -euo pipefail
prefix_root="${MARLO_WINDOWS_DEPS:-${XDG_CACHE_HOME:-$HOME/.cache}/marlo-windows-deps}"
export WINEPREFIX="${MARLO_WINEPREFIX:-$prefix_root/wineprefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}"
export WINEQT_FORCE_STDERR_LOGGING=1
export WINEQT_QPA_PLATFORM="${WINEQT_QPA_PLATFORM:-offscreen}"
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine="$(command -v wine64 || command -v wine)"
if [ ! -d "$WINEPREFIX" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  "$wine" wineboot --init >/dev/null 2>&1 || true
fi
# DLLs next to the dependency prefix's: Qt, ICU, libjpeg-turbo and the compiler's runtime.
if [ -n "${MARLO_WINDOWS_PREFIX:-}" ]; then
  bin="Z:${MARLO_WINDOWS_PREFIX//\//\\}\\bin"
  export WINEPATH="$bin${WINEPATH:+;$WINEPATH}"
fi
exec "$wine" "$@"
