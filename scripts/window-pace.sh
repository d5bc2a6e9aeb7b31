#!/usr/bin/env bash
# The window's pace under Xvfb, in one run: the steps shown after 10 seconds
# at the default pace (cell sizes 1 and 4), and at "--pace max" against the
# headless runner doing as many steps at cell size 4 (both in wall-clock
# steps per second, so time the shared machine gives to other work counts
# against both). Needs a built tree (scripts/build.sh) and xvfb-run.
#   bash scripts/window-pace.sh [seconds, default 10]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
binary=build/path-system
window() { xvfb-run -a -s "-screen 0 1024x768x24" "$binary" --seed 1 "$@" --quit-after "$seconds" 2>/dev/null |
             sed -n 's/^steps: //p'; }

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '| window, cell size | pace | steps in %s s |\n|---|---|---|\n' "$seconds"
for k in 1 4; do
  printf '| %s | 1000 | %s |\n' "$k" "$(window --cell-size "$k")"
done
fastest=$(window --cell-size 4 --pace max)
printf '| 4 | max | %s |\n' "$fastest"
start=$(date +%s.%N)
"$binary" --headless --seed 1 --cell-size 4 --steps "$fastest" >/dev/null 2>&1
end=$(date +%s.%N)
awk -v n="$fastest" -v s="$seconds" -v a="$start" -v b="$end" 'BEGIN {
  window = n / s; headless = n / (b - a)
  printf "\nat cell size 4: window at max %.0f steps/s, headless %.0f steps/s (%d steps in %.2f s), ratio %.2f\n",
         window, headless, n, b - a, window / headless
}'
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
