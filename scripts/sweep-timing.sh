#!/usr/bin/env bash
# Times the sweep goal (19 angles x 10 runs x 2,000 steps at cell size 4) as
# whole processes, one thread and all cores in one session, and checks that
# both write the same CSV. Needs a built tree (scripts/build.sh) and
# /usr/bin/time.
#   bash scripts/sweep-timing.sh [jobs]     (default: every core)
# Wall time depends on what else the machine runs: compare CPU seconds
# (user + system) and the CPU-to-wall ratio, which shows how many cores the
# sweep kept busy (2.0 = both of two).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${1:-$(nproc)}
binary=build/path-system
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '| jobs | wall s | user + sys s | CPU / wall |\n|---|---|---|---|\n'
for j in 1 "$jobs"; do
  /usr/bin/time -f '%e %U %S' -o "$work/time-$j" \
    "$binary" --sweep --angle 0:180:10 --runs 10 --steps 2000 --cell-size 4 --seed 1 --jobs "$j" \
    --csv "$work/sweep-$j.csv" 2>/dev/null
  read -r wall user sys <"$work/time-$j"
  awk -v j="$j" -v w="$wall" -v u="$user" -v s="$sys" \
    'BEGIN { printf "| %s | %.1f | %.1f | %.2f |\n", j, w, u + s, (u + s) / w }'
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
cmp -s "$work/sweep-1.csv" "$work/sweep-$jobs.csv" && echo "same CSV for 1 and $jobs jobs" || {
  echo "the CSVs differ between 1 and $jobs jobs" >&2
  exit 1
}
