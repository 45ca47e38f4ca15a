#!/usr/bin/env bash
# Installs what is missing, builds marlo and its album bridge library Qorvix (Release) and starts it.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DMARLO_BUILD_TESTS=OFF -DMARLO_BUILD_BENCH=OFF >/dev/null
cmake --build build/release -j2 --target marlo Qorvix make_samples
# The manual (help page and pictures, HELP/soft.html beside the program); not needed to start.
cmake --build build/release -j2 --target marlo_manual \
  || echo "Could not make the manual; marlo starts without it."
# First-run data (the installer's part): the program's own folder-structure masters beside the
# executable, and the sample photo folder with its masters, named in the machine hive when the
# hive names none. An existing sample folder is kept. Neither is needed to start marlo.
build/release/tools/make_samples/make_samples masters resources/masters build/release/src/app \
  || echo "Could not write the folder-structure masters; marlo starts without them."
build/release/tools/make_samples/make_samples install resources \
  || echo "Could not make the sample photos; marlo starts without them."
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != "offscreen" ]; then
  echo "No display found: marlo is a desktop program and needs one."
  echo "Start it under a virtual display with:"
  echo "  xvfb-run -a -s '-screen 0 1600x1000x24' build/release/src/app/marlo"
  exit 1
fi
exec build/release/src/app/marlo "$@"
