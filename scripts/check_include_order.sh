#!/usr/bin/env bash
# Checks the include lines of the tree and names the file and line of each fault. It fails when
# - an engine folder includes a header of a folder after it in the order
#     core -> models -> render -> scene -> audio -> app -> game
# - a private folder of the platform includes a header of a folder after it in the order
#     common -> win32 -> d3d9 -> d3dx9 -> gdi -> media
#   or a private header by its bare name instead of its folder path from platform/
#   ("win32/ui_internal.h"), or platform/ has a folder the order does not name
# - game/ or tools/ include an engine header that scripts/public_headers.txt does not list.
# Usage: scripts/check_include_order.sh [root]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"
status=0

# The first block of each awk program below: splits a line of grep -rn (file:line:text) into the
# including file, its line, the include line and the header it names.
include_fields='
  {
    file = $0; sub(/:.*/, "", file)
    rest = substr($0, length(file) + 2); line = rest; sub(/:.*/, "", line)
    text = substr(rest, length(line) + 2); sub(/^[[:space:]]+/, "", text)
    header = text; sub(/^#[[:space:]]*include[[:space:]]*["<]/, "", header); sub(/[">].*/, "", header)
  }'

# ---- The engine's folders ----
order="core models render scene audio app game"
dirs=()
for dir in $order; do [ -d "$dir" ] && dirs+=("$dir"); done

# One pass over every include line: grep prints file:line:text, awk ranks the including file's
# folder and the included header's folder.
{ grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z_]+/' "${dirs[@]}" \
    --include='*.h' --include='*.cpp' --include='*.inc' || true; } |
  awk -v order="$order" "$include_fields"'
    BEGIN { n = split(order, names, " "); for (i = 1; i <= n; ++i) rank[names[i]] = i }
    {
      dir = file; sub(/\/.*/, "", dir)
      target = header; sub(/\/.*/, "", target)
      if ((target in rank) && rank[target] > rank[dir]) {
        printf "%s:%s: %s/ includes %s/, which comes after it: %s\n", file, line, dir, target, text
        bad = 1
      }
    }
    END {
      if (bad) exit 1
      print "include order: no folder includes one after it"
    }' || status=1

# ---- The platform's folders ----
# The private folders of platform/ include one another in one order, each by its folder path from
# platform/ (the one include path of the private headers). platform/include (the public headers)
# and platform/testing (the test seams) stand outside the order and include no private header.
check_platform_order() {
  local order="common win32 d3d9 d3dx9 gdi media" surfaces="include testing"
  local dir name status=0 headers=""
  [ -d platform ] || return 0
  for dir in platform/*/; do
    name=$(basename "$dir")
    case " $order $surfaces " in
      *" $name "*) ;;
      *) echo "platform/$name/: a folder the platform's include order does not name"; status=1 ;;
    esac
  done
  for dir in $order; do
    for name in platform/"$dir"/*.h; do [ -f "$name" ] && headers+=" $(basename "$name")"; done
  done

  { grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' platform \
      --include='*.h' --include='*.cpp' --include='*.inc' || true; } |
    awk -v order="$order" -v surfaces="$surfaces" -v headers="$headers" "$include_fields"'
      BEGIN {
        n = split(order, names, " "); for (i = 1; i <= n; ++i) rank[names[i]] = i
        n = split(surfaces, names, " "); for (i = 1; i <= n; ++i) surface[names[i]] = 1
        n = split(headers, names, " "); for (i = 1; i <= n; ++i) private[names[i]] = 1
      }
      {
        dir = file; sub(/^platform\//, "", dir); sub(/\/.*/, "", dir)
        target = header; sub(/\/.*/, "", target)
        if (header !~ /\//) {
          if ((dir in rank) && (header in private)) {
            printf "%s:%s: platform/%s/ includes the private header %s by its bare name, not by its folder path: %s\n",
              file, line, dir, header, text
            bad = 1
          }
        } else if ((dir in surface) && (target in rank)) {
          printf "%s:%s: platform/%s/ includes a private header of platform/%s/: %s\n", file, line, dir, target, text
          bad = 1
        } else if ((dir in rank) && (target in rank) && rank[target] > rank[dir]) {
          printf "%s:%s: platform/%s/ includes platform/%s/, which comes after it: %s\n", file, line, dir, target, text
          bad = 1
        }
      }
      END {
        if (bad) exit 1
        print "platform include order: no private folder includes one after it, each by its folder path"
      }' || status=1
  return "$status"
}
check_platform_order || status=1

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
    awk -v game="$game" -v tools="$tools" -v list="$list" "$include_fields"'
      BEGIN {
        n = split(game, names, " ")
        for (i = 1; i <= n; ++i) { listed["game", names[i]] = 1; listed["tools", names[i]] = 1 }
        n = split(tools, names, " ")
        for (i = 1; i <= n; ++i) listed["tools", names[i]] = 1
      }
      {
        dir = file; sub(/\/.*/, "", dir)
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
check_public_surface || status=1
exit "$status"
