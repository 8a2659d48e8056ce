#!/usr/bin/env bash
# Checks that every file is read and written through the file layer: outside it
# (platform/win32/file_*.cpp and core/byte_stream.cpp) no source opens, reads or writes a file of
# its own (fopen, fread, fwrite to a file, open, the fstream classes, mmap). A reader takes its bytes
# from Win32_ReadWholeFile (the platform) or ByteStream_LoadFile (the engine); a writer saves
# through Win32_ReplaceFile or ByteStream_SaveFile. The few places that are not a reader or a
# writer of a data file stand in scripts/file_door_allowed.txt, each with its reason.
# Names the file and line of every other use.
# Usage: scripts/check_file_door.sh [root]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"
allowed=scripts/file_door_allowed.txt
[ -f "$allowed" ] || { echo "$allowed: missing"; exit 1; }

folders=()
for dir in core models render scene audio app game tools platform; do [ -d "$dir" ] && folders+=("$dir"); done

status=0
listed=$(grep -vE '^[[:space:]]*(#|$)' "$allowed" | awk '{print $1}')
for path in $listed; do
  [ -f "$path" ] || { echo "$allowed: $path is listed but does not exist"; status=1; }
done

# The calls that reach a file around the layer. fwrite and fputs to stderr and stdout are the
# terminal, not a file.
pattern='\b(std::)?(fopen|freopen|fdopen|fread|open|openat|creat|mmap)[[:space:]]*\(|\b(std::)?[io]?fstream\b|\bfwrite[[:space:]]*\([^;]*,[[:space:]]*[a-z_][a-z_0-9]*[[:space:]]*\)'
{ grep -rnE "$pattern" "${folders[@]}" --include='*.h' --include='*.cpp' --include='*.inc' || true; } |
  awk -v listed="$listed" '
    BEGIN { n = split(listed, names, "\n"); for (i = 1; i <= n; ++i) ok[names[i]] = 1 }
    {
      file = $0; sub(/:.*/, "", file)
      rest = substr($0, length(file) + 2); line = rest; sub(/:.*/, "", line)
      text = substr(rest, length(line) + 2); sub(/^[[:space:]]+/, "", text)
      if (file ~ /^platform\/win32\/file_[a-z_]*\.cpp$/ || file == "core/byte_stream.cpp" || (file in ok)) next
      if (text ~ /^\/\//) next                                   # a comment
      if (text ~ /fwrite[[:space:]]*\(.*,[[:space:]]*(stderr|stdout)[[:space:]]*\)/) next
      if (text ~ /#[[:space:]]*include/) next
      printf "%s:%s: reads or writes a file around the file layer: %s\n", file, line, text
      bad = 1
    }
    END {
      if (bad) exit 1
      print "file door: every file is read and written through the file layer"
    }' || status=1
exit "$status"
