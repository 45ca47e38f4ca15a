#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UndefinedBehaviorSanitizer,
# and runs the whole test suite through CTest. Then builds the engine's concurrency tests
# (tests/engine/*concurrency_test.cpp) with ThreadSanitizer in a small build of their own
# (only the layers up to the engine) and runs them; a ThreadSanitizer report fails the run.
# Then builds the Debian package in a Release build of its own and checks it (tests/package).
# Last, cross-builds the layers below the windows for Windows (mingw-w64, against the dependency
# prefix that scripts/windows-deps.sh builds once and keeps in a cache folder) and runs their tests
# under wine.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/setup.sh
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMARLO_SANITIZE=ON \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" >/dev/null
cmake --build build/test -j2
# The tests that drive windows of other programs need an X server: the suite runs under a virtual
# one (-noreset: it must not restart whenever its last client leaves while tests come and go).
# Without xvfb-run those tests start an Xvfb of their own, or skip with a message.
XSERVER=()
if command -v xvfb-run >/dev/null 2>&1; then
  XSERVER=(xvfb-run -a -s "-noreset -nolisten tcp -screen 0 1280x1024x24")
fi
"${XSERVER[@]}" ctest --test-dir build/test --output-on-failure -j2 "$@"

cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMARLO_TSAN=ON \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" -DMARLO_BUILD_BENCH=OFF >/dev/null
cmake --build build/tsan -j2 --target marlo_tsan_tests
ctest --test-dir build/tsan --output-on-failure

# Fuzzing smoke: about a minute of the metadata fuzz target (readers and writers, fuzz/) from the
# committed seeds, in a clang build of its own, with a fixed random seed so that a failure seen in CI
# can be replayed (longer runs with other seeds are for local fuzzing). New inputs go to a scratch
# folder; a crash or a failed write-back check fails the run and leaves its input under
# build/fuzz/smoke/artifacts.
if command -v clang++ >/dev/null 2>&1; then
  cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DMARLO_SANITIZE=ON -DMARLO_FUZZ=ON -DMARLO_BUILD_TESTS=OFF \
    -DMARLO_BUILD_BENCH=OFF -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" >/dev/null
  cmake --build build/fuzz --target exif_fuzz -j2
  rm -rf build/fuzz/smoke
  mkdir -p build/fuzz/smoke/corpus build/fuzz/smoke/artifacts
  build/fuzz/fuzz/exif_fuzz -seed=1 -max_total_time=60 -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
    -artifact_prefix=build/fuzz/smoke/artifacts/ build/fuzz/smoke/corpus fuzz/corpus
fi

# The Debian package: a Release build of its own (build/package) of what the package holds, the
# manual made in it, then the package checked as a user meets it: its files and dependencies,
# lintian, the unpacked program's --version/--help and a first start off screen.
bash tests/package/package_test.sh build/package

# Windows: the lower layers' tests, cross-built and run under wine (scripts/windows-test.sh).
bash scripts/windows-test.sh
