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

# ---- The engine's public surface ----
# game/ and tools/ include only the engine headers scripts/public_headers.txt lists: its [game]
# section for both, its [tools] section for tools/ besides. Names the file and line of each other
# engine header they include, and each listed header that does not exist.
check_public_surface() {
  local list=scripts/public_headers.txt engine="core|models|render|scene|audio|app"
  local game="" tools="" section="" path rest number=0 status=0
  if [ ! -f "$list" ]; then
    echo "$list: missing"
    return 1
  fi
  while read -r path rest; do
    number=$((number + 1))
    case "$path" in
      '' | '#'*) continue ;;
      '['*']') section=${path:1:${#path}-2}; continue ;;
    esac
    [ -f "$path" ] || { echo "$list:$number: $path is listed but does not exist"; status=1; }
    case "$section" in
      game) game+=" $path" ;;
      tools) tools+=" $path" ;;
      *) echo "$list:$number: $path is not in a [game] or [tools] section"; status=1 ;;
    esac
  done <"$list"

  local users=()
  for dir in game tools; do [ -d "$dir" ] && users+=("$dir"); done
  [ ${#users[@]} -gt 0 ] || return "$status"
  { grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]('"$engine"')/' "${users[@]}" \
      --include='*.h' --include='*.cpp' --include='*.inc' || true; } |
    awk -v game="$game" -v tools="$tools" -v list="$list" '
      BEGIN {
        n = split(game, names, " ")
        for (i = 1; i <= n; ++i) { listed["game", names[i]] = 1; listed["tools", names[i]] = 1 }
        n = split(tools, names, " ")
        for (i = 1; i <= n; ++i) listed["tools", names[i]] = 1
      }
      {
        file = $0; sub(/:.*/, "", file)
        rest = substr($0, length(file) + 2); line = rest; sub(/:.*/, "", line)
        text = substr(rest, length(line) + 2); sub(/^[[:space:]]+/, "", text)
        dir = file; sub(/\/.*/, "", dir)
        header = text; sub(/^#[[:space:]]*include[[:space:]]*["<]/, "", header)
        sub(/[">].*/, "", header)
        if (!((dir, header) in listed)) {
          printf "%s:%s: %s/ includes %s, which is not in the public surface (%s): %s\n",
            file, line, dir, header, list, text
          bad = 1
        }
      }
      END {
        if (bad) exit 1
        print "public surface: game/ and tools/ include only listed engine headers"
      }' || status=1
  return "$status"
}
check_public_surface
