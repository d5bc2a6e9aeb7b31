#!/usr/bin/env bash
# The real program in fresh X servers of two screens that used to be too
# small: 1280 x 1024, and 1600 x 1000 at a scale factor of 2. The magnified
# view must open wholly on the screen at a whole scale of at least 2, and so
# must the form's window: at its designed size where the screen has room,
# telling the window manager that size as its minimum, at which its controls
# all show (Xvfb has no window manager to hold it there); on the smaller
# screen it scrolls inside a window that fits.
# With a folder as the second argument, the screenshots go there.
set -uo pipefail
binary=$1
shots=${2:-}
source "$(dirname "$0")/xvfb.sh"

status=0
check_screen() {
  local size=$1 factor=$2 name=$3
  open_window_check "${size}x24" xdotool import xprop
  env -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR="$factor" "$binary" --seed 7 --paused --magnified \
    >"$work/out" 2>"$work/err" &
  app=$!
  local form view
  form=$(timeout 20 xdotool search --sync --onlyvisible --name '^path system$' | head -n 1)
  view=$(timeout 20 xdotool search --sync --onlyvisible --name '^path system: magnified$' | head -n 1)
  if [[ -z $form || -z $view ]]; then
    echo "$name: the windows did not show:"; cat "$work/err"
    status=1
    return
  fi
  sleep 0.5
  local screen_w=${size%x*} screen_h=${size#*x}
  eval "$(xdotool getwindowgeometry --shell "$view")"
  local vx=$X vy=$Y vw=$WIDTH vh=$HEIGHT
  echo "$name: the view at $vx,$vy, $vw x $vh on $screen_w x $screen_h"
  if (( vx < 0 || vy < 0 || vx + vw > screen_w || vy + vh > screen_h )); then
    echo "$name: the view is not wholly on the screen"; status=1
  fi
  # The picture at its scale, the bar (80) and the line (22) beside it, at the scale factor.
  local pw=$((vw - 80 * factor)) ph=$((vh - 22 * factor))
  if (( pw % 404 != 0 || ph != pw || pw / 404 < 2 )); then
    echo "$name: the view is not the picture at a whole scale of 2 or more"; status=1
  fi
  eval "$(xdotool getwindowgeometry --shell "$form")"
  local minimum
  minimum=$(xprop -id "$form" WM_NORMAL_HINTS | sed -n 's/.*program specified minimum size: \([0-9]*\) by \([0-9]*\).*/\1x\2/p')
  echo "$name: the form's window at $X,$Y, $WIDTH x $HEIGHT, its minimum size ${minimum:-none}"
  if (( X < 0 || Y < 0 || X + WIDTH > screen_w || Y + HEIGHT > screen_h )); then
    echo "$name: the form's window is not wholly on the screen"; status=1
  fi
  # At its designed size the form may not be shrunk below it; on a screen
  # too small for that size it scrolls inside a window the screen's size.
  if (( WIDTH == 750 * factor && HEIGHT == 584 * factor )); then
    if [[ $minimum != "${WIDTH}x${HEIGHT}" ]]; then
      echo "$name: the form may be shrunk below its controls"; status=1
    fi
  elif (( 584 * factor <= screen_h && 750 * factor <= screen_w )); then
    echo "$name: the form is not at its designed size though the screen has room"; status=1
  fi
  if [[ -n $shots ]]; then
    import -window root "$shots/$name.png"
    # The foot of the form, scrolled to with the wheel where it scrolls.
    xdotool mousemove --window "$form" 200 200
    for _ in $(seq 20); do xdotool click 5; done
    sleep 0.3
    import -window root "$shots/$name-scrolled.png"
  fi
  close_window_check
  trap - EXIT
}

check_screen 1280x1024 1 window-on-1280x1024
check_screen 1600x1000 2 window-at-scale-factor-2
exit "$status"
