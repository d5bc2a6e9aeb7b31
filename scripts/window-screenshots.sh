#!/usr/bin/env bash
# Takes the screenshots of docs/window.md of the window in a fresh X server (Xvfb):
# the form at cell sizes 1, 4 and 7 and the magnified view at cell size 4,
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
shoot '^path system$' "$out/window.png" --cell-size 4
shoot '^path system$' "$out/window-cell-size-7.png" --cell-size 7
shoot '^path system: magnified$' "$out/magnified-view.png" --cell-size 4 --magnified
