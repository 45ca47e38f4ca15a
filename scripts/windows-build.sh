#!/usr/bin/env bash
# Cross-builds marlo for Windows with mingw-w64 against the dependency prefix of
# scripts/windows-deps.sh (built first when its cache has none of this key).
#
#   scripts/windows-build.sh BUILD_DIR BUILD_TYPE [targets...]
#
# Without targets everything is built. The build folder's CTest runs the tests under wine.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:?build folder}"
type="${2:?build type}"
shift 2
prefix="$(bash scripts/windows-deps.sh | tail -n 1)"
flags=()
if [ "$type" = "Checked" ]; then
  # Tests: quick to compile, assertions on, no debug information (wine cannot use it).
  type=Release
  flags=(-DCMAKE_CXX_FLAGS_RELEASE=-O1 -DCMAKE_C_FLAGS_RELEASE=-O1)
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  -DMARLO_WINDOWS_PREFIX="$prefix" -DCMAKE_BUILD_TYPE="$type" "${flags[@]}" \
  -DMARLO_BUILD_BENCH=OFF >/dev/null
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$build" -j"${MARLO_JOBS:-2}" "${targets[@]}"
