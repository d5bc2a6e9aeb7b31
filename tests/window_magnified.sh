#!/usr/bin/env bash
# The real program in a fresh X server (Xvfb): opens the magnified view,
# clicks "one step" a number of times, and takes a screenshot. The panel
# must show the top-left 400 x 400 of the headless runner's picture after
# as many steps, and the magnified view the whole picture scaled up by a
# whole factor, pixel for pixel. Arguments: the program, the number of
# clicks (12), the cell size (4).
set -uo pipefail
binary=$1
clicks=${2:-12}
cell_size=${3:-4}
source "$(dirname "$0")/xvfb.sh"
open_window_check 1800x1000x24 xdotool import compare

env -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$binary" --seed 7 --paused --cell-size "$cell_size" --magnified \
  >"$work/out" 2>"$work/err" &
app=$!
# Both windows up before the first click.
for name in '^path system$' '^path system: magnified$'; do
  if ! window=$(timeout 20 xdotool search --sync --onlyvisible --name "$name" | head -n 1) || [[ -z $window ]]; then
    echo "no window named $name:"; cat "$work/err"
    exit 1
  fi
done
view=$window
# "one step" on the form at (0, 0): its group at 440, 8, the button at
# 166, 16 in it, 75 x 25.
sleep 0.5
for _ in $(seq "$clicks"); do
  xdotool mousemove 643 36 click 1
  sleep 0.05
done
sleep 1  # a screen refresh or two
import -window root "$work/screen.png"
eval "$(xdotool getwindowgeometry --shell "$view")"  # X, Y, WIDTH, HEIGHT
echo "display :$display, view at $X,$Y, $WIDTH x $HEIGHT"

"$binary" --headless --seed 7 --cell-size "$cell_size" --steps "$clicks" --snapshot "$work/picture.png" \
  2>"$work/headless-err" || { echo "the headless run failed:"; cat "$work/headless-err"; exit 1; }

status=0
# Pixels of region WxH+X+Y of the screenshot that differ from the image.
differing() {
  im convert "$work/screen.png" -crop "$1" +repage "$work/region.png"
  im compare -metric AE "$work/region.png" "$2" null: 2>&1
}

im convert "$work/picture.png" -crop 400x400+0+0 +repage "$work/panel.png"
panel=$(differing 400x400+10+11 "$work/panel.png")
echo "panel (inside at 10, 11) against the top-left 400 x 400 of the picture: $panel pixels differ"
[[ $panel == 0 ]] || status=1

# At cell size 2 every square is all border: the trail is each visited
# cell's centre pixel in the inside green, so the panel holds at least as
# many green pixels as the run visited cells (the heading stroke adds some).
if (( cell_size == 2 )); then
  [[ $(cat "$work/headless-err") =~ visited\ ([0-9]+)\ of ]] || { echo "no visited count from the headless run"; exit 1; }
  visited=${BASH_REMATCH[1]}
  im convert "$work/screen.png" -crop 400x400+10+11 +repage "$work/region.png"
  green=$(im convert "$work/region.png" -fill white -opaque "#008000" -fill black +opaque white \
    -format "%[fx:round(mean*w*h)]" info:)
  echo "cell size 2: $green green pixels in the panel, $visited cells visited"
  (( green >= visited )) || { echo "the trail does not show at cell size 2"; status=1; }
fi

# The picture area: all but the grey-scale bar (80 wide) and the line at the foot (22 high).
area_w=$((WIDTH - 80))
area_h=$((HEIGHT - 22))
scale=$(( (area_w < area_h ? area_w : area_h) / 404 ))
if (( scale < 2 )); then
  echo "the view opened at scale $scale, expected at least 2 on this screen"
  exit 1
fi
side=$((404 * scale))
left=$((X + (area_w - side) / 2))
top=$((Y + (area_h - side) / 2))
im convert "$work/picture.png" -sample "${side}x${side}" "$work/scaled.png"
magnified=$(differing "${side}x${side}+${left}+${top}" "$work/scaled.png")
echo "view at scale $scale (picture at $left, $top) against the picture scaled up: $magnified pixels differ"
[[ $magnified == 0 ]] || status=1
exit "$status"
