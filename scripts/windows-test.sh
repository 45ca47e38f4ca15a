#!/usr/bin/env bash
# Cross-builds the layers below the windows and their tests for Windows, and runs the tests of the
# layers in RUN under wine, in a wine prefix of their own (scripts/wine-run.sh), without the known
# gaps listed in tests/windows/wine-exclusions.txt. Arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
LAYERS=(platform core imaging engine projects albumlink update bridge)
targets=()
for l in "${LAYERS[@]}"; do targets+=("marlo_${l}_tests"); done
bash scripts/windows-build.sh build/windows Checked "${targets[@]}"
RUN=(${MARLO_WINE_LAYERS:-platform core imaging})
labels="$(IFS='|'; echo "^(${RUN[*]})\$")"
patterns=()
while IFS= read -r line; do
  line="${line%%#*}"
  line="${line//[[:space:]]/}"
  [ -n "$line" ] && patterns+=("$line")
done <tests/windows/wine-exclusions.txt
exclude="$(IFS='|'; echo "${patterns[*]}")"
echo "windows-test: running the ${RUN[*]} tests under wine, leaving out ${#patterns[@]} known gaps" >&2
# One wine server for the whole run (see scripts/wine-run.sh), ended with it.
bash scripts/wine-run.sh --server start
trap 'bash scripts/wine-run.sh --server stop' EXIT
ctest --test-dir build/windows -L "$labels" -E "$exclude" --output-on-failure -j2 "$@"
