#!/usr/bin/env bash
# Plants a read or write around the file layer of every kind the file-door check must catch into a
# copy of the tree's sources and fails unless scripts/check_file_door.sh names each of them by file
# and line. Also fails if the check does not pass over the copy before planting.
# Usage: scripts/check_file_door_planted.sh [root]
set -euo pipefail
. "$(dirname "$0")/planted_cases.sh"
planted_copy "${1:-}" scripts/check_file_door.sh core models render scene audio app game tools platform scripts

# Each case: the file planted (made new), then its line.
cases=(
  'render/planted_fopen.cpp|FILE* f = std::fopen(path, "rb");'
  'models/planted_fread.cpp|const size_t n = fread(buffer, 1, sizeof buffer, file);'
  'scene/planted_ifstream.cpp|std::ifstream in(path, std::ios::binary);'
  'game/planted_ofstream.cpp|std::ofstream out(path);'
  'platform/media/planted_open.cpp|const int fd = open(path, O_RDONLY);'
  'tools/planted_fwrite.cpp|fwrite(data, 1, size, file);'
)
planted_write "${cases[@]}"

if out=$(scripts/check_file_door.sh . 2>&1); then
  echo "the file-door check passed over the planted tree"
  exit 1
fi
status=0
planted_missed "$out" "${cases[@]}" || status=1
[ "$status" -eq 0 ] && echo "file door: each of the ${#cases[@]} planted reads and writes named"
exit "$status"
