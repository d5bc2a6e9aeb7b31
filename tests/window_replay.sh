#!/usr/bin/env bash
# The real program in a fresh X server (Xvfb), driven by real mouse events:
# a running world, the angle and wiggle thresholds changed by clicks on
# their scroll bars, stopped, "save run" through its file dialog. The saved
# record must hold those changes, and the headless replay of it must give
# the picture the panel shows, pixel for pixel. Then the window replays the
# file itself (--replay), stops at the saved step and shows that picture.
set -uo pipefail
binary=$1
source "$(dirname "$0")/xvfb.sh"
open_window_check 1280x1024x24 xdotool import compare

start() {
  env -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$binary" "$@" >"$work/out" 2>"$work/err" &
  app=$!
  if ! timeout 20 xdotool search --sync --onlyvisible --name '^path system$' >/dev/null; then
    echo "no window:"; cat "$work/err"
    exit 1
  fi
  sleep 0.5
}
stop() { kill "$app" 2>/dev/null; wait "$app" 2>/dev/null; app=; }
# The form sits at (0, 0) without a frame (no window manager).
click() { xdotool mousemove "$1" "$2" click 1; sleep 0.1; }
angle_arrow_left() { click 447 288; }                      # the angle bar's left arrow: -1
angle_page_left() { click 480 288; }                       # its track left of the handle: -5
wiggle_page_right() { click 560 336; }                     # the wiggle track right of the handle: +5
panel() { import -window root "$work/screen.png"; im convert "$work/screen.png" -crop 400x400+10+11 +repage "$1"; }
same() { im compare -metric AE "$1" "$2" null: 2>&1; }

# Running at 1000 steps a second: the changes fall at whatever steps the
# clicks come, and the record says which.
start --seed 7 --cell-size 4
sleep 0.5
angle_page_left; angle_page_left; angle_arrow_left  # 146
sleep 0.3
# Held on the track near its left end: pages down until the handle is there.
xdotool mousemove 460 288 mousedown 1; sleep 1.5; xdotool mouseup 1; sleep 0.1
sleep 0.7
wiggle_page_right; wiggle_page_right; wiggle_page_right  # up to 15
sleep 0.7
click 563 36                  # "start / stop": stopped
click 643 508                 # "save run"
if ! dialog=$(timeout 20 xdotool search --sync --onlyvisible --name '^save run$' | head -n 1) || [[ -z $dialog ]]; then
  echo "no save dialog:"; cat "$work/err"
  exit 1
fi
xdotool windowfocus --sync "$dialog"
sleep 0.3
xdotool key ctrl+a
xdotool type --delay 5 "$work/walk.run"
xdotool key Return
for _ in $(seq 100); do [[ -s $work/walk.run ]] && break; sleep 0.1; done
sleep 0.5
panel "$work/window.png"
stop

# The record: the setup, then the clicks as changes at increasing steps
# (clicks that fell between the same two steps are one change), the last
# of each the value the bar was left at.
status=0
record=$(cat "$work/walk.run" 2>/dev/null)
echo "$record"
head="path-system run version 1
seed 7
cell-size 4
agents 1"
steps=$(sed -n 's/^steps \([0-9]*\)$/\1/p' "$work/walk.run" 2>/dev/null)
changes=$(grep -c '^at ' "$work/walk.run" 2>/dev/null)
last_angle=$(grep '^at .* angle ' "$work/walk.run" | tail -n 1 | sed 's/.* //')
last_wiggle=$(grep '^at .* wiggle ' "$work/walk.run" | tail -n 1 | sed 's/.* //')
if [[ $record != "$head"* || -z $steps || -z $last_angle || $last_wiggle != 15 ||
      $(sed -n 6,8p "$work/walk.run" | tr '\n' ' ') != "angle 157 wiggle 0 selection hill " ||
      $(tail -n 1 "$work/walk.run") != end ]] || (( steps < 100 || changes < 2 || last_angle > 60 )); then
  echo "the saved record is not the run clicked"; cat "$work/err"
  exit 1
fi
if ! sort -n -c <(sed -n 's/^at \([0-9]*\) .*/\1/p' "$work/walk.run"); then
  echo "changes out of order"; exit 1
fi
echo "record saved through the dialog: $changes changes, $steps steps"

"$binary" --headless --replay "$work/walk.run" --snapshot "$work/replay.png" 2>/dev/null ||
  { echo "the headless replay failed"; exit 1; }
im convert "$work/replay.png" -crop 400x400+0+0 +repage "$work/replay-panel.png"
differ=$(same "$work/window.png" "$work/replay-panel.png")
echo "panel at the save against the headless replay: $differ pixels differ"
[[ $differ == 0 ]] || status=1

# The plain run with the same seed differs: the changes are in the picture.
"$binary" --headless --seed 7 --steps "$steps" --snapshot "$work/plain.png" 2>/dev/null
im convert "$work/plain.png" -crop 400x400+0+0 +repage "$work/plain-panel.png"
plain=$(same "$work/window.png" "$work/plain-panel.png")
echo "panel against the run without the changes: $plain pixels differ"
[[ $plain != 0 ]] || { echo "expected the changes to show"; status=1; }

# The window replays the file as fast as it goes and stops at the saved
# step: the saved picture again.
start --replay "$work/walk.run" --pace max
for _ in $(seq 100); do
  sleep 0.1
  panel "$work/replayed.png"
  [[ $(same "$work/replayed.png" "$work/replay-panel.png") == 0 ]] && break
done
sleep 1  # stopped there: still the same picture a second later
panel "$work/replayed.png"
stop
differ=$(same "$work/replayed.png" "$work/replay-panel.png")
echo "window replay, stopped at its end, against the headless replay: $differ pixels differ"
[[ $differ == 0 ]] || status=1
exit "$status"
