#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UndefinedBehaviorSanitizer,
# and runs the whole test suite through CTest. Then builds the engine's concurrency tests
# (tests/engine/*concurrency_test.cpp) with ThreadSanitizer in a small build of their own
# (only the layers up to the engine) and runs them; a ThreadSanitizer report fails the run.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/setup.sh
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMARLO_SANITIZE=ON \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" >/dev/null
cmake --build build/test -j2
ctest --test-dir build/test --output-on-failure -j2 "$@"

cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMARLO_TSAN=ON \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" -DMARLO_BUILD_BENCH=OFF >/dev/null
cmake --build build/tsan -j2 --target marlo_tsan_tests
ctest --test-dir build/tsan --output-on-failure
