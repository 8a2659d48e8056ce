#!/usr/bin/env bash
# Checks the include lines of the tree and names the file and line of each fault. It fails when
# - an engine folder includes a header of a folder after it in the order
#     core -> models -> render -> scene -> audio -> app -> game
# - the engine, the game or the tools include a private header of the platform (only the public
#   headers of platform/include, by their bare names, are theirs)
# - a private folder of the platform includes a header of a folder after it in the order
#     common -> win32 -> d3d9 -> d3dx9 -> gdi -> media
#   or a private header other than by its folder path from platform/ ("win32/ui_internal.h"),
#   or platform/include or platform/testing include a private header, or platform/ has a folder
#   the order does not name
# - game/ or tools/ include an engine header that scripts/public_headers.txt does not list
# - a public header of the platform is spelt in quotes outside platform/include and
#   platform/testing (it is <windows.h>, <win32_file.h>), or a test includes a helper of
#   tests/support other than as "support/name.h".
# Every spelling is judged by the file it names, as the compiler finds it: a quoted name next to
# the including file first ("../render/x.h" included), then along the include path of the
# including target (the tree's root and platform/include for the engine, the game and the tools;
# platform/, platform/include and platform/testing for the platform), <...> along the path only.
# Usage: scripts/check_include_order.sh [root]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

engine_order="core models render scene audio app game"
platform_order="common win32 d3d9 d3dx9 gdi media"
platform_surfaces="include testing"
list=scripts/public_headers.txt

status=0
folders=()
for dir in $engine_order tools platform tests bench; do [ -d "$dir" ] && folders+=("$dir"); done

# The platform's folders: each must be one the order or the surfaces name.
if [ -d platform ]; then
  for dir in platform/*/; do
    name=$(basename "$dir")
    case " $platform_order $platform_surfaces " in
      *" $name "*) ;;
      *) echo "platform/$name/: a folder the platform's include order does not name"; status=1 ;;
    esac
  done
fi

# The public surface: "game <path>" and "tools <path>" lines for awk, and a check of the list.
surface=$(mktemp)
files=$(mktemp)
trap 'rm -f "$surface" "$files"' EXIT
if [ -f "$list" ]; then
  section="" number=0
  while read -r path rest; do
    number=$((number + 1))
    case "$path" in
      '' | '#'*) continue ;;
      '['*']') section=${path:1:${#path}-2}; continue ;;
    esac
    [ -f "$path" ] || { echo "$list:$number: $path is listed but does not exist"; status=1; }
    case "$section" in
      game) echo "game $path" >>"$surface"; echo "tools $path" >>"$surface" ;;
      tools) echo "tools $path" >>"$surface" ;;
      *) echo "$list:$number: $path is not in a [game] or [tools] section"; status=1 ;;
    esac
  done <"$list"
else
  echo "$list: missing"
  status=1
fi

# Every file of the folders checked, as the compiler could find it.
find "${folders[@]}" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.inc' \) | sed 's|^\./||' >"$files"

# One pass over every include line of those folders (grep prints file:line:text): awk resolves
# the header to a file of the tree (a header it does not find is a system or library header) and
# ranks the including file against it.
{ grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' "${folders[@]}" \
    --include='*.h' --include='*.cpp' --include='*.inc' || true; } |
  awk -v engine_order="$engine_order" -v platform_order="$platform_order" \
      -v platform_surfaces="$platform_surfaces" -v list="$list" -v files="$files" -v surface="$surface" '
    BEGIN {
      n = split(engine_order, names, " "); for (i = 1; i <= n; ++i) engine[names[i]] = i
      n = split(platform_order, names, " "); for (i = 1; i <= n; ++i) platform[names[i]] = i
      n = split(platform_surfaces, names, " "); for (i = 1; i <= n; ++i) surfaces[names[i]] = 1
      while ((getline path < files) > 0) {
        tree[path] = 1
        split(path, f, "/")
        name = path; sub(/.*\//, "", name)
        if (f[1] == "platform" && (f[2] == "include" || f[2] == "testing") && path ~ /\.h$/) public[name] = 1
        if (f[1] == "tests" && f[2] == "support" && path ~ /\.h$/) helper[name] = 1
        if (f[1] == "platform" && (f[2] in platform) && path ~ /\.h$/) { sub(/.*\//, "", path); bare[path] = 1 }
      }
      while ((getline path < surface) > 0) { split(path, f, " "); listed[f[1], f[2]] = 1 }
    }
    # A path with "." and ".." taken out; "" when it climbs out of the tree.
    function normal(path,    parts, n, i, out, depth, kept) {
      n = split(path, parts, "/"); depth = 0
      for (i = 1; i <= n; ++i) {
        if (parts[i] == "" || parts[i] == ".") continue
        if (parts[i] == "..") { if (depth == 0) return ""; --depth; continue }
        kept[++depth] = parts[i]
      }
      out = kept[1]; for (i = 2; i <= depth; ++i) out = out "/" kept[i]
      return out
    }
    function found(path) { path = normal(path); return (path != "" && (path in tree)) ? path : "" }
    # The file of the tree an include line names, as the compiler looks for it; "" for none.
    function resolve(file, header, quoted,    here, r) {
      if (quoted) { here = file; sub(/\/[^\/]*$/, "", here); if ((r = found(here "/" header)) != "") return r }
      if (file ~ /^platform\//) {
        if ((r = found("platform/" header)) != "") return r
        if ((r = found("platform/include/" header)) != "") return r
        return found("platform/testing/" header)
      }
      if ((r = found(header)) != "") return r
      return found("platform/include/" header)
    }
    # Whether a quoted name is a file beside the including one (a test folder'"'"'s own header).
    function quoted_beside(here, header) { return quoted && ((here "/" header) in tree) && header !~ /^support\// }
    function fault(message) { printf "%s:%s: %s: %s\n", file, line, message, text; bad = 1 }
    {
      file = $0; sub(/:.*/, "", file)
      rest = substr($0, length(file) + 2); line = rest; sub(/:.*/, "", line)
      text = substr(rest, length(line) + 2); sub(/^[[:space:]]+/, "", text)
      quoted = (text ~ /^#[[:space:]]*include[[:space:]]*"/)
      header = text; sub(/^#[[:space:]]*include[[:space:]]*["<]/, "", header); sub(/[">].*/, "", header)
      split(file, from, "/")
      here = file; sub(/\/[^\/]*$/, "", here)
      # One spelling each where the compiler would take another: the public headers of the platform
      # as <name.h> outside its own public folders, the shared helpers of the tests as "support/name.h".
      if (quoted && (header in public) && !(from[1] == "platform" && (from[2] == "include" || from[2] == "testing")) &&
          !((here "/" header) in tree))
        fault("the platform'"'"'s public header " header " is spelt in quotes, not as <" header ">")
      if (from[1] == "tests") {
        name = header; sub(/.*\//, "", name)
        if ((name in helper) && header != "support/" name && !quoted_beside(here, header))
          fault("the tests'"'"' helper " name " is not spelt \"support/" name "\"")
        next
      }
      if (from[1] == "bench") next
      target = resolve(file, header, quoted)
      if (target == "") {
        # A bare name of a private header of another folder, which would not compile.
        if (from[1] == "platform" && (from[2] in platform) && header !~ /\// && (header in bare))
          fault("platform/" from[2] "/ includes the private header " header " by its bare name, not by its folder path")
        next
      }
      split(target, to, "/")
      private = (to[1] == "platform" && (to[2] in platform))

      if (from[1] == "platform") {
        if (from[2] in surfaces) {
          if (private) fault("platform/" from[2] "/ includes a private header of platform/" to[2] "/")
        } else if ((from[2] in platform) && private) {
          if (header != substr(target, length("platform/") + 1))
            fault("platform/" from[2] "/ includes the private header " target " other than by its folder path from platform/")
          else if (platform[to[2]] > platform[from[2]])
            fault("platform/" from[2] "/ includes platform/" to[2] "/, which comes after it")
        }
        next
      }
      if (private) { fault(from[1] "/ includes the platform'"'"'s private header " target); next }
      if ((from[1] in engine) && (to[1] in engine) && engine[to[1]] > engine[from[1]])
        fault(from[1] "/ includes " to[1] "/, which comes after it")
      if ((from[1] == "game" || from[1] == "tools") && (to[1] in engine) && to[1] != "game" && !((from[1], target) in listed))
        fault(from[1] "/ includes " target ", which is not in the public surface (" list ")")
    }
    END {
      if (bad) exit 1
      print "include order: no folder includes one after it or a private header of the platform;"
      print "the platform'"'"'s folders include one another in order, each by its folder path;"
      print "game/ and tools/ include only listed engine headers; each kind of header has one spelling"
    }' || status=1
exit "$status"
