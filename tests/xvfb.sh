# Sourced by the window checks.

# The start of every window check: a fresh folder $work, the given tools
# present, and a fresh X server (Xvfb) of the given screen size that
# DISPLAY names. When the check ends, the program it started ($app, if
# any), the X server and the folder go.
# Usage: open_window_check 1024x768x24 [tool ...]
open_window_check() {
  local size=$1
  shift
  work=$(mktemp -d)
  xvfb=
  app=
  trap close_window_check EXIT
  need_tools "$@" || exit 1
  start_xvfb "$size" || exit 1
  export DISPLAY=":$display"
}

close_window_check() {
  [[ -n $app ]] && kill "$app" 2>/dev/null && wait "$app" 2>/dev/null
  [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$work"
}

# Starts a fresh X server (Xvfb) of the given screen size, e.g. start_xvfb
# 1024x768x24, and sets $xvfb (its process) and $display (its number).
# Needs $work, a folder of the caller's. Xvfb picks a free display number
# itself and writes it once it accepts clients, so parallel runs never race
# for the same number.
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb=$!
  for _ in $(seq 200); do
    grep -q . "$work/display" 2>/dev/null && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.05
  done
  display=$(tr -d '\n' <"$work/display")
  if [[ -z $display ]]; then
    echo "Xvfb did not start:"; cat "$work/xvfb.log"
    return 1
  fi
}

# ImageMagick's tools by their own names where a stand-in may shadow them.
im() { local tool; tool=$(command -v "$1-im6.q16" || command -v "$1"); shift; "$tool" "$@"; }

# Fails with a line naming the first of the given tools that is missing.
need_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "missing $tool (bash scripts/deps.sh installs it)"; return 1; }
  done
}
