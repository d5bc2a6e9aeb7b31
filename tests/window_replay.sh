#!/usr/bin/env bash
# The real program in a fresh X server (Xvfb), driven by real mouse events:
# steps, the angle and wiggle thresholds changed by clicks on their arrows,
# "save run" through its file dialog. The saved record must hold those
# changes at their steps, and the headless replay of it must give the
# picture the panel shows, pixel for pixel. Then the window replays the
# file itself (--replay) and, stepped as far, shows the same picture again.
set -uo pipefail
binary=$1
work=$(mktemp -d)
xvfb=
app=
cleanup() {
  [[ -n $app ]] && kill "$app" 2>/dev/null && wait "$app" 2>/dev/null
  [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

im() { local tool; tool=$(command -v "$1-im6.q16" || command -v "$1"); shift; "$tool" "$@"; }
for tool in xdotool import compare; do
  command -v "$tool" >/dev/null || { echo "missing $tool (bash scripts/deps.sh installs it)"; exit 1; }
done

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 200); do
  grep -q . "$work/display" 2>/dev/null && break
  kill -0 "$xvfb" 2>/dev/null || break
  sleep 0.05
done
display=$(tr -d '\n' <"$work/display")
if [[ -z $display ]]; then
  echo "Xvfb did not start:"; cat "$work/xvfb.log"
  exit 1
fi
export DISPLAY=":$display"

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
steps() { for _ in $(seq "$1"); do click 643 36; done; }   # "one step"
angle_left() { click 447 288; }                            # the angle bar's left arrow
wiggle_right() { click 578 336; }                          # the wiggle bar's right arrow
panel() { import -window root "$work/screen.png"; im convert "$work/screen.png" -crop 400x400+10+11 +repage "$1"; }
same() { im compare -metric AE "$1" "$2" null: 2>&1; }

start --seed 7 --paused --cell-size 4
steps 3
angle_left; angle_left        # 155 from step 4
steps 4
wiggle_right; wiggle_right; wiggle_right  # 3 from step 8
steps 5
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

expected="path-system run version 1
seed 7
cell-size 4
agents 1
steps 12
angle 157
wiggle 0
selection hill
at 4 angle 155
at 8 wiggle 3
end"
status=0
if [[ "$(cat "$work/walk.run" 2>/dev/null)" != "$expected" ]]; then
  echo "the saved record is not the run clicked:"; cat "$work/walk.run" 2>/dev/null || echo "(no file)"
  cat "$work/err"
  exit 1
fi
echo "record saved through the dialog: $(grep -c '^at ' "$work/walk.run") changes, 12 steps"

"$binary" --headless --replay "$work/walk.run" --snapshot "$work/replay.png" 2>/dev/null ||
  { echo "the headless replay failed"; exit 1; }
im convert "$work/replay.png" -crop 400x400+0+0 +repage "$work/replay-panel.png"
differ=$(same "$work/window.png" "$work/replay-panel.png")
echo "panel at the save against the headless replay: $differ pixels differ"
[[ $differ == 0 ]] || status=1

# The plain run with the same seed differs: the changes are in the picture.
"$binary" --headless --seed 7 --steps 12 --snapshot "$work/plain.png" 2>/dev/null
im convert "$work/plain.png" -crop 400x400+0+0 +repage "$work/plain-panel.png"
plain=$(same "$work/window.png" "$work/plain-panel.png")
echo "panel against the run without the changes: $plain pixels differ"
[[ $plain != 0 ]] || { echo "expected the changes to show"; status=1; }

# The window replays the file: stepped 12 times it shows the saved picture.
start --replay "$work/walk.run" --paused
steps 12
sleep 0.5
panel "$work/replayed.png"
stop
differ=$(same "$work/replayed.png" "$work/replay-panel.png")
echo "window replay after 12 steps against the headless replay: $differ pixels differ"
[[ $differ == 0 ]] || status=1
exit "$status"
