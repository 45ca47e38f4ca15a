#!/usr/bin/env bash
# Cross-builds the layers below the windows for Windows and runs their tests under wine, in a wine
# prefix of their own (scripts/wine-run.sh). Arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
LAYERS=(platform core imaging engine projects albumlink update bridge)
targets=()
for l in "${LAYERS[@]}"; do targets+=("marlo_${l}_tests"); done
bash scripts/windows-build.sh build/windows Checked "${targets[@]}"
labels="$(IFS='|'; echo "^(${LAYERS[*]})\$")"
ctest --test-dir build/windows -L "$labels" --output-on-failure -j2 "$@"
