#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the tree's layout: every C++ file as clang-format (the tree's
# .clang-format) writes it, no line of code, build file or script over 100
# columns (prose, Markdown and manual pages, is left to its reader), and every
# source file naming its licence in its first lines. Prints each fault and
# exits 1 when there is one.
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
mapfile -t licensed < <(git ls-files '*.cpp' '*.h' '*.h.in' '*.xpm' '*.ui' '*.cmake' \
  'CMakeLists.txt' '*/CMakeLists.txt' '*.sh' '*.py' test run .ci/run 'packaging/*.1.in')
for file in "${licensed[@]}"; do
  if ! head -n 3 "$file" | grep -q 'SPDX-License-Identifier: MIT'; then
    echo "$file: no SPDX-License-Identifier: MIT in its first lines" >&2
    status=1
  fi
done
exit "$status"
