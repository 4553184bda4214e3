#!/usr/bin/env bash
# Checks the tree's layout: every C++ file as clang-format (the tree's
# .clang-format) writes it, and no line of code, build file or script over 100
# columns. Prose (Markdown, manual pages) is left to its reader. Prints each
# fault and exits 1 when there is one.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

status=0
mapfile -t sources < <(git ls-files '*.cpp' '*.h')
if ! clang-format --dry-run -Werror "${sources[@]}"; then
  echo "check-format: run clang-format -i on the files above" >&2
  status=1
fi
mapfile -t code < <(git ls-files '*.cpp' '*.h' '*.sh' '*.py' '*.cmake' 'CMakeLists.txt' \
  '*/CMakeLists.txt' test run)
if awk 'length > 100 { printf "%s:%d: %d columns\n", FILENAME, FNR, length; found = 1 }
        END { exit found ? 0 : 1 }' "${code[@]}"; then
  echo "check-format: lines over 100 columns above" >&2
  status=1
fi
exit "$status"
