#!/usr/bin/env bash
# Takes the screenshots of docs/window.md of the window in a fresh X server (Xvfb):
# the form at cell sizes 1, 2, 4 and 7 and the magnified view at cell size 4,
# each after about three seconds of the default pace with seed 7.
# Needs a built tree (scripts/build.sh), xdotool and ImageMagick.
#   bash scripts/window-screenshots.sh [folder, default docs]
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs}
binary=build/path-system
seconds=3
mkdir -p "$out"

# One run: the window (or the view) named $1, written to $2, with options.
shoot() {
  local name=$1 file=$2
  shift 2
  xvfb-run -a -s "-screen 0 1800x1000x24" bash -c '
    binary=$1 name=$2 file=$3 seconds=$4
    shift 4
    "$binary" --seed 7 "$@" >/dev/null 2>&1 &
    app=$!
    window=$(timeout 20 xdotool search --sync --onlyvisible --name "$name" | head -n 1)
    sleep "$seconds"
    import -window "$window" "$file"
    kill "$app"
    wait "$app" 2>/dev/null || true
  ' shoot "$binary" "$name" "$file" "$seconds" "$@"
  echo "$file"
}

shoot '^path system$' "$out/window-cell-size-1.png" --cell-size 1
shoot '^path system$' "$out/window-cell-size-2.png" --cell-size 2
shoot '^path system$' "$out/window.png" --cell-size 4
shoot '^path system$' "$out/window-cell-size-7.png" --cell-size 7
shoot '^path system: magnified$' "$out/magnified-view.png" --cell-size 4 --magnified

# The magnified view with the pointer over the agent's cell (the line at its
# foot tells of that cell) and "ring agents" ticked.
xvfb-run -a -s "-screen 0 1800x1000x24" bash -c '
  binary=$1 file=$2
  "$binary" --seed 7 --cell-size 4 --paused --magnified >/dev/null 2>&1 &
  app=$!
  view=$(timeout 20 xdotool search --sync --onlyvisible --name "^path system: magnified$" | head -n 1)
  form=$(timeout 20 xdotool search --sync --onlyvisible --name "^path system$" | head -n 1)
  # "one step" 40 times (the form at 0, 0: its button at 606, 24 + 12, 12).
  for _ in $(seq 40); do xdotool mousemove 643 36 click 1; sleep 0.02; done
  sleep 0.5
  eval "$(xdotool getwindowgeometry --shell "$view")"
  # "ring agents" at the right end of the line at the foot.
  xdotool mousemove $((X + WIDTH - 40)) $((Y + HEIGHT - 11)) click 1
  # The agent starts at the middle of the grid: the picture middle.
  xdotool mousemove $((X + (WIDTH - 80) / 2 + 3)) $((Y + (HEIGHT - 22) / 2 + 3))
  sleep 0.5
  import -window "$view" "$file"
  kill "$app"
  wait "$app" 2>/dev/null || true
' shoot "$binary" "$out/magnified-view-probe.png"
echo "$out/magnified-view-probe.png"
