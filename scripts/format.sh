#!/usr/bin/env bash
# Formats the given files, or every C++ file of the project.
set -euo pipefail
cd "$(dirname "$0")/.."
fmt=$(command -v clang-format || command -v clang-format-14)
if [ $# -gt 0 ]; then "$fmt" -i "$@"; exit 0; fi
find src tests bench tools \( -name '*.cpp' -o -name '*.h' \) -print0 | xargs -0 -r "$fmt" -i
