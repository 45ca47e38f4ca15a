#!/usr/bin/env bash
# Builds the Debian package of marlo: a Release build of its own (build/package) of the program,
# the bridge library, the sample maker and the manual, then CPack. Prints the package's path as
# its last line. Usage: scripts/package.sh [build folder]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/package}
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DMARLO_BUILD_TESTS=OFF -DMARLO_BUILD_BENCH=OFF -DMARLO_PCH=OFF "${launcher[@]}" >/dev/null
cmake --build "$build" -j2 --target marlo Qorvix make_samples marlo_manual
rm -f "$build"/marlo_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
shopt -s nullglob
packages=("$build"/marlo_*.deb)
if [ ${#packages[@]} -ne 1 ]; then
  echo "package.sh: CPack made ${#packages[@]} packages in $build, expected one" >&2
  exit 1
fi
echo "${packages[0]}"
