#!/usr/bin/env bash
# The real program on a 1280 x 800 laptop screen in a fresh X server (Xvfb)
# with a window manager (Openbox) that frames windows with a title bar:
# started with --magnified, the magnified view opens with its whole frame on
# the screen, title bar included, at 2 or more screen pixels per picture
# pixel; + zooms it in and 0 fits the whole picture. Each time the view
# shows the headless runner's picture at its scale, pixel for pixel, placed
# as the view places it (centred; about the centre of its area when zoomed).
# With a folder as the second argument, the screenshots go there.
set -uo pipefail
binary=$1
shots=${2:-}
clicks=12
source "$(dirname "$0")/xvfb.sh"
open_window_check 1280x800x24 openbox xdotool xprop xwininfo import compare
screen_w=1280
screen_h=800

openbox --sm-disable >"$work/openbox.log" 2>&1 &
window_manager=$!
# Openbox is up once it has claimed the screen.
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.05
done

env -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$binary" --seed 7 --paused --magnified >"$work/out" 2>"$work/err" &
app=$!
if ! view=$(timeout 20 xdotool search --sync --onlyvisible --name '^path system: magnified$' | head -n 1) ||
  [[ -z $view ]]; then
  echo "no magnified view:"; cat "$work/err"
  exit 1
fi
sleep 1  # framed and placed by the window manager
xdotool windowactivate --sync "$view" 2>/dev/null
for _ in $(seq "$clicks"); do xdotool key ctrl+1; done  # "one step", from anywhere in the program
sleep 0.5

"$binary" --headless --seed 7 --steps "$clicks" --snapshot "$work/picture.png" 2>"$work/headless-err" ||
  { echo "the headless run failed:"; cat "$work/headless-err"; exit 1; }

status=0
# The view's client area (X, Y, WIDTH, HEIGHT) and its frame around it.
client_geometry() {
  local info
  info=$(xwininfo -id "$view")
  X=$(sed -n 's/.*Absolute upper-left X: *\(-\?[0-9]*\).*/\1/p' <<<"$info")
  Y=$(sed -n 's/.*Absolute upper-left Y: *\(-\?[0-9]*\).*/\1/p' <<<"$info")
  WIDTH=$(sed -n 's/.*Width: *\([0-9]*\).*/\1/p' <<<"$info")
  HEIGHT=$(sed -n 's/.*Height: *\([0-9]*\).*/\1/p' <<<"$info")
}
client_geometry
read -r left right top bottom < <(xprop -id "$view" _NET_FRAME_EXTENTS | sed -n 's/.*= *\([0-9]*\), *\([0-9]*\), *\([0-9]*\), *\([0-9]*\).*/\1 \2 \3 \4/p')
if [[ -z ${top:-} ]]; then
  echo "the window manager gave the view no frame"; exit 1
fi
frame_x=$((X - left)) frame_y=$((Y - top))
frame_w=$((WIDTH + left + right)) frame_h=$((HEIGHT + top + bottom))
echo "the view's frame at $frame_x,$frame_y, $frame_w x $frame_h (title bar $top high); inside $WIDTH x $HEIGHT"
if (( top == 0 || frame_x < 0 || frame_y < 0 || frame_x + frame_w > screen_w || frame_y + frame_h > screen_h )); then
  echo "the view's frame is not wholly on the screen"; status=1
fi

# The picture area: all but the grey-scale bar (80 wide) and the line at the foot (22 high).
area_w=$((WIDTH - 80))
area_h=$((HEIGHT - 22))
# Where a side of the picture at this scale starts in a side of the area:
# centred where it fits, else within its edges from the origin given.
place() { # origin side room
  local origin=$1 side=$2 room=$3
  if (( side <= room )); then echo $(((room - side) / 2)); return; fi
  (( origin > 0 )) && origin=0
  (( origin < room - side )) && origin=$((room - side))
  echo "$origin"
}
# The screen against the picture at scale, placed at ox, oy in the area.
compare_at() { # name scale ox oy
  local name=$1 scale=$2 ox=$3 oy=$4 side=$((404 * $2))
  local shown_w=$((side < area_w ? side : area_w)) shown_h=$((side < area_h ? side : area_h))
  local at_x=$((ox > 0 ? ox : 0)) at_y=$((oy > 0 ? oy : 0))
  local from_x=$((ox < 0 ? -ox : 0)) from_y=$((oy < 0 ? -oy : 0))
  (( shown_w = shown_w < area_w - at_x ? shown_w : area_w - at_x ))
  (( shown_h = shown_h < area_h - at_y ? shown_h : area_h - at_y ))
  import -window root "$work/screen.png"
  [[ -n $shots ]] && cp "$work/screen.png" "$shots/$name.png"
  im convert "$work/screen.png" -crop "${shown_w}x${shown_h}+$((X + at_x))+$((Y + at_y))" +repage "$work/shown.png"
  im convert "$work/picture.png" -sample "${side}x${side}" -crop "${shown_w}x${shown_h}+${from_x}+${from_y}" +repage \
    "$work/expected.png"
  local differ
  differ=$(im compare -metric AE "$work/shown.png" "$work/expected.png" null: 2>&1)
  echo "$name: scale $scale, the picture at $ox,$oy in the area, $shown_w x $shown_h shown: $differ pixels differ"
  [[ $differ == 0 ]] || status=1
}

# Positions round to the nearest device pixel, halves away from 0.
rounded() { awk "BEGIN { v = $1; print (v < 0 ? -int(-v + 0.5) : int(v + 0.5)) }"; }

# Opened at scale 2: the whole picture is 808 high, more than the screen
# holds, so the view shows its middle (picture point 202, 202 in the middle
# of the area).
scale=2
ox=$(place "$(rounded "$area_w / 2 - 404")" 808 "$area_w")
oy=$(place "$(rounded "$area_h / 2 - 404")" 808 "$area_h")
compare_at opened "$scale" "$ox" "$oy"

# + zooms in to 3 about the middle of the area: the picture point there
# stays there.
xdotool key plus
sleep 0.5
zoomed() { rounded "$2 / 2 - ($2 / 2 - ($1)) * 3 / 2"; }  # origin room: the origin at scale 3 from scale 2
ox=$(place "$(zoomed "$ox" "$area_w")" 1212 "$area_w")
oy=$(place "$(zoomed "$oy" "$area_h")" 1212 "$area_h")
compare_at zoomed-in 3 "$ox" "$oy"

# 0 fits the whole picture into the area, centred.
xdotool key 0
sleep 0.5
fit=$(( (area_w < area_h ? area_w : area_h) / 404 ))
(( fit < 1 )) && fit=1
compare_at fitting "$fit" $(((area_w - 404 * fit) / 2)) $(((area_h - 404 * fit) / 2))

kill "$window_manager" 2>/dev/null
exit "$status"
