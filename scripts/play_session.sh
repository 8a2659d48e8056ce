#!/usr/bin/env bash
# The scripted play session in a real window under Xvfb: the game runs as a player would see it,
# its input injected as SDL events (walk, aim, shoot a soldier down, pick up its gun, walk into an
# exit, arrive in the next room, Escape), and the frame of every step is saved once drawn and
# checked to show the step.
# Usage: scripts/play_session.sh [build folder, default build] [folder for the frames, default
#        <build folder>/play_session]
# Needs xvfb-run (Debian: xvfb, xauth) and a configured build folder (scripts/build.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

build=$(realpath -m "${1:-build}")
out=$(realpath -m "${2:-$build/play_session}")
if [ ! -f "$build/CMakeCache.txt" ]; then
  echo "play_session: $build is not a configured build folder (scripts/build.sh)" >&2
  exit 2
fi
if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "play_session: xvfb-run is missing (apt-get install xvfb xauth)" >&2
  exit 2
fi
cmake --build "$build" --target velmora_play_session >/dev/null
mkdir -p "$out"
cd "$build/bin"
rm -f play_*.bmp
status=0
xvfb-run -a -s "-screen 0 1280x720x24" env SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy \
  ./velmora_play_session --keep || status=$?
mv -f play_*.bmp "$out"/ 2>/dev/null || true
echo "play_session: frames in $out"
exit "$status"
