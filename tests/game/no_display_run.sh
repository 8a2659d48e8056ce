#!/bin/sh
# The game started where nothing can be shown (no X or Wayland display, no video driver named):
# it ends with -1 and says why on the terminal, its log lines there too, instead of running unseen
# on a driver that shows nothing. Usage: no_display_run.sh <velmora program>
program=$1
config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT
cd "$(dirname "$program")" || exit 1
err=$(env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER XDG_CONFIG_HOME="$config" SDL_AUDIODRIVER=dummy \
  timeout 60 "$program" 2>&1 >/dev/null)
status=$?
fail() {
  echo "no display: $1"
  echo "$err"
  exit 1
}
[ "$status" -eq 255 ] || fail "the program ended with $status, not -1"
echo "$err" | grep -qx '\[Velmora 2021.0130\] 初期化に失敗しました。' || fail "no start-up failure on standard error"
echo "$err" | grep -qx 'KZライブラリ 2021.0130' || fail "no log line on standard error"
echo "no display: the start-up failure and the log are on standard error, exit status -1"
