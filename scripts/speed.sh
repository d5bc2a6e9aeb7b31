#!/usr/bin/env bash
# Measures the step against the floor in one run and prints the README's
# speed tables. Needs a built tree (scripts/build.sh) and /usr/bin/time;
# the window's table also needs xvfb-run.
#   bash scripts/speed.sh [steps]     (default 5000 headless steps)
# Benchmark figures are CPU time, the least of five repetitions, and so are
# the headless runs' (user + system, the best of five), so that time the
# shared machine gives to other work counts as little as can be.
set -euo pipefail
cd "$(dirname "$0")/.."
steps=${1:-5000}
bench=build/bench/path_system_bench
binary=build/path-system
sizes=(1 2 4 10)

csv=$("$bench" --benchmark_format=csv --benchmark_min_time=0.3 --benchmark_repetitions=5 2>/dev/null)
# cpu_time in ns of one benchmark at one cell size: the least of the
# repetitions, the one the machine disturbed least
bench_ns() {
  awk -F, -v name="\"BM_$1/cell_size:$2\"" '$1 == name && (best == "" || $4 < best) { best = $4 } END { print best }' <<<"$csv"
}

printf '| cell size | cells | floor µs | SimulationStep | UpdateField | DrawWorld | step ns per cell | headless steps/s | floor steps/s | headless / floor | peak RSS MB |\n'
printf '|---|---|---|---|---|---|---|---|---|---|---|\n'
timing=$(mktemp)
trap 'rm -f "$timing"' EXIT
points=""
for k in "${sizes[@]}"; do
  floor=$(bench_ns Floor "$k")
  step=$(bench_ns SimulationStep "$k")
  field=$(bench_ns UpdateField "$k")
  draw=$(bench_ns DrawWorld "$k")
  cells=$(awk -F, -v name="\"BM_Floor/cell_size:$k\"" '$1 == name { cells = $NF } END { print cells }' <<<"$csv")
  best=""
  rss=0
  for _ in 1 2 3 4 5; do
    # CPU time from the shell's `times` (children's user and system time,
    # to the millisecond; /usr/bin/time rounds to 10 ms, a tenth of a run
    # at cell size 10); peak memory from /usr/bin/time.
    cpu=$( { /usr/bin/time -o "$timing" -f '%M' "$binary" --headless --seed 1 --steps "$steps" --cell-size "$k" \
               >/dev/null 2>&1; times; } | sed -n 2p)
    read -r kb <"$timing"
    secs=$(awk -v t="$cpu" 'BEGIN {
      split(t, f, " ")
      for (i = 1; i <= 2; ++i) { split(f[i], p, "m"); sub("s", "", p[2]); sum += p[1] * 60 + p[2] }
      print sum
    }')
    if [[ -z $best ]] || awk -v a="$secs" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$secs; fi
    ((kb > rss)) && rss=$kb
  done
  points+="$cells $step "
  # Benchmark columns: speed as a fraction of the floor's (floor time / time).
  awk -v k="$k" -v cells="$cells" -v floor="$floor" -v step="$step" -v field="$field" -v draw="$draw" \
      -v secs="$best" -v steps="$steps" -v rss="$rss" 'BEGIN {
    sps = secs > 0 ? steps / secs : 0
    fsps = 1e9 / floor
    printf "| %d | %d | %.0f | %.2f | %.2f | %.2f | %.2f | %.0f | %.0f | %.2f | %.1f |\n",
           k, cells, floor / 1000, floor / step, floor / field, floor / draw, step / cells, sps, fsps, sps / fsps,
           rss / 1024
  }'
done

# Step time against cell count: least-squares line, and each point's
# distance from it in µs and relative to the point.
awk -v points="$points" -v sizes="${sizes[*]}" 'BEGIN {
  n = split(points, v, " ") / 2
  split(sizes, k, " ")
  for (i = 1; i <= n; ++i) { x[i] = v[2 * i - 1]; y[i] = v[2 * i]; sx += x[i]; sy += y[i]; sxx += x[i] * x[i]; sxy += x[i] * y[i] }
  b = (n * sxy - sx * sy) / (n * sxx - sx * sx); a = (sy - b * sx) / n
  printf "\nSimulationStep time = %.1f µs + %.2f ns per cell; distance of each point from the line:\n", a / 1000, b
  for (i = 1; i <= n; ++i) {
    d = y[i] - (a + b * x[i])
    printf "  cell size %d: %.1f µs measured, %+.1f µs (%+.0f %%)\n", k[i], y[i] / 1000, d / 1000, 100 * d / y[i]
  }
}'

# The window under Xvfb: steps shown after 10 seconds of its 1 ms timer.
if command -v xvfb-run >/dev/null && "$binary" --help 2>/dev/null | grep -q -- '--quit-after'; then
  printf '\n| window, cell size | steps in 10 s | peak RSS MB |\n|---|---|---|\n'
  for k in 1 4; do
    shown=$(xvfb-run -a -s "-screen 0 1024x768x24" /usr/bin/time -o "$timing" -f '%M' \
              "$binary" --cell-size "$k" --quit-after 10 2>/dev/null | sed -n 's/^steps: //p')
    awk -v k="$k" -v shown="$shown" -v kb="$(cat "$timing")" 'BEGIN { printf "| %d | %s | %.1f |\n", k, shown, kb / 1024 }'
  done
fi
