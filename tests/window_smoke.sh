#!/usr/bin/env bash
# Starts the real program in a fresh X server (Xvfb) for two seconds, at the
# default pace and as fast as it goes, and expects a clean exit with
# "steps: N", N above 0, each time.
set -uo pipefail
binary=$1
source "$(dirname "$0")/xvfb.sh"
open_window_check 1024x768x24

status=0
for pace in 1000 max; do
  output=$(env -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$binary" --pace "$pace" --quit-after 2 2>"$work/err")
  code=$?
  echo "display :$display, pace $pace, exit status $code, output: $output"
  if [[ $code -ne 0 ]]; then
    echo "the window did not exit cleanly:"; cat "$work/err"
    status=1
  elif [[ ! $output =~ ^steps:\ ([0-9]+)$ ]] || (( BASH_REMATCH[1] == 0 )); then
    echo "expected 'steps: N' with N > 0"
    status=1
  fi
done
exit "$status"
