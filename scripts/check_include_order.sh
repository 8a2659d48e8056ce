#!/usr/bin/env bash
# Fails when an engine folder includes a header of a folder after it in the include order
#   core -> models -> render -> scene -> audio -> app -> game
# and names the file and line of each such include. Usage: scripts/check_include_order.sh [root]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

order=(core models render scene audio app game)
declare -A rank
for i in "${!order[@]}"; do rank[${order[$i]}]=$i; done

status=0
for dir in "${order[@]}"; do
  [ -d "$dir" ] || continue
  while IFS=: read -r file line text; do
    target=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([a-z_]+)\/.*/\1/' <<<"$text")
    [ -n "${rank[$target]:-}" ] || continue
    if [ "${rank[$target]}" -gt "${rank[$dir]}" ]; then
      echo "$file:$line: $dir/ includes $target/, which comes after it: ${text#"${text%%[![:space:]]*}"}"
      status=1
    fi
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z_]+/' "$dir" \
             --include='*.h' --include='*.cpp' --include='*.inc' || true)
done
if [ $status -eq 0 ]; then echo "include order: no folder includes one after it"; fi
exit $status
