#!/usr/bin/env bash
# Installs what is missing, builds marlo (Release) and starts it.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DMARLO_BUILD_TESTS=OFF -DMARLO_BUILD_BENCH=OFF >/dev/null
cmake --build build/release -j2 --target marlo
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != "offscreen" ]; then
  echo "No display found: marlo is a desktop program and needs one."
  echo "Start it under a virtual display with:"
  echo "  xvfb-run -a -s '-screen 0 1600x1000x24' build/release/src/app/marlo"
  exit 1
fi
exec build/release/src/app/marlo "$@"
