#!/usr/bin/env bash
# Formats the given C++ files (other files are skipped), or every C++ file of the project.
set -euo pipefail
cd "$(dirname "$0")/.."
fmt=$(command -v clang-format || command -v clang-format-14)
if [ $# -gt 0 ]; then
  files=()
  for f in "$@"; do
    case "$f" in *.cpp|*.h|*.cc|*.hpp) files+=("$f") ;; esac
  done
  [ ${#files[@]} -eq 0 ] || "$fmt" -i "${files[@]}"
  exit 0
fi
find src tests bench tools fuzz \( -name '*.cpp' -o -name '*.h' \) -print0 2>/dev/null | xargs -0 -r "$fmt" -i
