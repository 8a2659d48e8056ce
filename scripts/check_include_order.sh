#!/usr/bin/env bash
# Fails when an engine folder includes a header of a folder after it in the include order
#   core -> models -> render -> scene -> audio -> app -> game
# and names the file and line of each such include. Usage: scripts/check_include_order.sh [root]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

order="core models render scene audio app game"
dirs=()
for dir in $order; do [ -d "$dir" ] && dirs+=("$dir"); done

# One pass over every include line: grep prints file:line:text, awk ranks the including file's
# folder and the included header's folder.
{ grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z_]+/' "${dirs[@]}" \
    --include='*.h' --include='*.cpp' --include='*.inc' || true; } |
  awk -v order="$order" '
    BEGIN { n = split(order, names, " "); for (i = 1; i <= n; ++i) rank[names[i]] = i }
    {
      file = $0; sub(/:.*/, "", file)
      rest = substr($0, length(file) + 2); line = rest; sub(/:.*/, "", line)
      text = substr(rest, length(line) + 2); sub(/^[[:space:]]+/, "", text)
      dir = file; sub(/\/.*/, "", dir)
      target = text; sub(/^#[[:space:]]*include[[:space:]]*"/, "", target); sub(/\/.*/, "", target)
      if ((target in rank) && rank[target] > rank[dir]) {
        printf "%s:%s: %s/ includes %s/, which comes after it: %s\n", file, line, dir, target, text
        bad = 1
      }
    }
    END {
      if (bad) exit 1
      print "include order: no folder includes one after it"
    }'
