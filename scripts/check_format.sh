#!/usr/bin/env bash
# Fails when a C++ source of the tree is off the house style (.clang-format: layout, and the
# includes of each block in order) and names the file and line of each place.
# Usage: scripts/check_format.sh [root]; CLANG_FORMAT names the program (default clang-format,
# Debian's package of that name, which scripts/deps.sh installs). `clang-format -i <file>` mends
# a file.
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"
tool=${CLANG_FORMAT:-clang-format}
if ! command -v "$tool" >/dev/null; then
  echo "$tool: not found"
  exit 1
fi

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.h' '*.cpp' '*.inc')
else
  mapfile -t files < <(find . \( -name '.git' -o -name 'build*' \) -prune -o \
    \( -name '*.h' -o -name '*.cpp' -o -name '*.inc' \) -type f -print)
fi

report=$(printf '%s\0' "${files[@]}" | xargs -0 -n 64 -P "$(nproc)" "$tool" --dry-run 2>&1 || true)
places=$(grep -c 'warning: code should be clang-formatted' <<<"$report" || true)
if [ "$places" -gt 0 ]; then
  grep 'warning: code should be clang-formatted' <<<"$report" | sed 's/: warning: code should be clang-formatted.*//' | sort
  echo "format: $places places off the house style; clang-format -i the files above"
  exit 1
fi
if grep -q 'error' <<<"$report"; then
  echo "$report"
  exit 1
fi
echo "format: ${#files[@]} files in the house style"
