#!/usr/bin/env bash
# Starts the real program in a fresh X server (Xvfb) for two seconds and
# expects a clean exit with a step count above 0.
set -uo pipefail
binary=$1
output=$(xvfb-run -a -s "-screen 0 1024x768x24" "$binary" --quit-after 2 2>/tmp/window_smoke.$$.err)
status=$?
errors=$(cat /tmp/window_smoke.$$.err); rm -f /tmp/window_smoke.$$.err
echo "exit status $status, output: $output"
if [[ $status -ne 0 ]]; then
  echo "the window did not exit cleanly: $errors"
  exit 1
fi
if [[ ! $output =~ ^steps:\ ([0-9]+)$ ]] || (( BASH_REMATCH[1] == 0 )); then
  echo "expected 'steps: N' with N > 0"
  exit 1
fi
