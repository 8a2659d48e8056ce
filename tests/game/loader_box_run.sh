#!/bin/sh
# SIGTERM while the loader thread's message box waits for the user: the program ends within 3 s
# with exit status 0. The program (exit_run box) loads a KZP file of a newer version on the loader
# thread once the stage runs. With "x11" (under an X server, Xvfb) the box is on the screen when
# the signal comes: a window beside the game's; with "headless" (SDL's offscreen driver) the box
# is written to standard error.
# Usage: loader_box_run.sh <exit_run program> x11|headless
program=$(realpath "$1")
mode=$2
caption='Velmora 2021.0130'
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$(dirname "$program")" || exit 1
case "$mode" in
  x11) export SDL_VIDEODRIVER=x11 GDK_BACKEND=x11 NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory ;;
  headless) export SDL_VIDEODRIVER=offscreen ;;
  *) echo "usage: $0 <program> x11|headless" >&2; exit 2 ;;
esac
export SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME="$work"
"$program" box >"$work/out" 2>"$work/err" &
pid=$!

fail() {
  echo "loader box ($mode): $1"
  kill -KILL "$pid" 2>/dev/null
  echo "--- standard output"; cat "$work/out"
  echo "--- standard error"; tail -n 40 "$work/err"
  exit 1
}

# Up to 60 s for the stage to run and the box to be up.
shown=false
i=0
while [ $i -lt 600 ]; do
  kill -0 "$pid" 2>/dev/null || fail "the program ended before the box was up"
  if [ "$mode" = x11 ]; then
    # The root, the game's window and the box (GTK's, or SDL's drawn by a process of its own).
    windows=$(xdotool search --onlyvisible '' 2>/dev/null | wc -l)
    [ "$windows" -ge 3 ] && shown=true
  else
    grep -q "^\[$caption\] KZP形式のバージョンが新しいので" "$work/err" && shown=true
  fi
  $shown && break
  sleep 0.1
  i=$((i + 1))
done
$shown || fail "the loader's box did not come up"
grep -q 'the newer model is queued' "$work/out" || fail "the box is not the newer model's"
# The box stays up: a user has not answered it.
sleep 1
kill -0 "$pid" 2>/dev/null || fail "the program ended before the signal"

kill -TERM "$pid"
i=0
while kill -0 "$pid" 2>/dev/null; do
  [ $i -ge 30 ] && fail "the program was still running 3 s after SIGTERM"
  sleep 0.1
  i=$((i + 1))
done
wait "$pid"
status=$?
[ "$status" -eq 0 ] || fail "the program ended with $status, not 0"
grep -q 'the entry returned 0' "$work/out" || fail "the main loop did not end"
echo "loader box ($mode): SIGTERM with the box up ended the program with 0 within 3 s"
