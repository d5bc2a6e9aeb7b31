#!/usr/bin/env bash
# Measures the step against what the machine allows, in one run, and prints
# the speed tables of docs/speed.md. Needs a built tree (scripts/build.sh).
#   bash scripts/speed.sh [steps at cell size 4]   (default 400000)
# Every figure is CPU time: benchmark figures are the least of three
# repetitions, whole processes the best of three (user + system, less a run
# of 0 steps), so that time the shared machine gives to other work counts
# as little as can be.
set -euo pipefail
cd "$(dirname "$0")/.."
steps4=${1:-400000}
bench=build/bench/path_system_bench
binary=build/path-system
sizes=(1 2 4 10)

csv=$("$bench" --benchmark_format=csv --benchmark_min_time=0.2 --benchmark_repetitions=3 \
        --benchmark_filter='BM_(Steps|Picture|StepAndPicture|FieldPass|ReadModifyWrite|AddMaxMin)/' 2>/dev/null)
# The least cpu_time (ns) of a benchmark, e.g. bench_ns 'BM_Steps/cell_size:4/kernel:3'
bench_ns() {
  awk -F, -v name="\"$1\"" '$1 == name && (best == "" || $4 < best) { best = $4 } END { print best }' <<<"$csv"
}
kernels=()
for k in 0 1 2 3; do
  label=$(awk -F, -v name="\"BM_AddMaxMin/kernel:$k\"" '$1 == name { l = $8 } END { print l }' <<<"$csv" | tr -d '"')
  [[ -n $(bench_ns "BM_AddMaxMin/kernel:$k") ]] && kernels+=("$k:${label:-$k}")
done
best=${kernels[-1]%%:*}

# CPU seconds of a whole process, the best of three, from the shell's
# `times` (children's user and system time, to the millisecond).
cpu_seconds() {
  local least=""
  for _ in 1 2 3; do
    local t
    t=$( { "$@" >/dev/null 2>&1; times; } | sed -n 2p)
    t=$(awk -v t="$t" 'BEGIN {
      split(t, f, " ")
      for (i = 1; i <= 2; ++i) { split(f[i], p, "m"); sub("s", "", p[2]); sum += p[1] * 60 + p[2] }
      print sum }')
    if [[ -z $least ]] || awk -v a="$t" -v b="$least" 'BEGIN { exit !(a < b) }'; then least=$t; fi
  done
  echo "$least"
}

# The exact prototype's steps per second (lower end) that the step is
# measured against: with AVX-512 where the processor has it, else with AVX2
# only; and its steps per second painting every step.
declare -A prototype
if [[ ${kernels[-1]#*:} == avx512 ]]; then
  prototype=([1]=77600 [2]=328000 [4]=1020000 [10]=3900000)
else
  prototype=([1]=49000 [2]=181000 [4]=720000 [10]=3530000)
fi
declare -A prototype_painting=([1]=30000 [2]=14000 [4]=32000 [10]=63000)

echo "Processor: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')"
echo "Kernels: ${kernels[*]} (the last is the one used)"
echo
printf '| cell size | cells | steps/s | of the prototype | headless process steps/s | field pass ns per cell and update | read-modify-write ns per double | add+max+min ns per double | pass / read-modify-write | picture µs | painting every step, steps/s | of the prototype |\n'
printf '|---|---|---|---|---|---|---|---|---|---|---|---|\n'
for k in "${sizes[@]}"; do
  steps=$(bench_ns "BM_Steps/cell_size:$k/kernel:$best")
  pass=$(bench_ns "BM_FieldPass/cell_size:$k/kernel:$best/k:8")
  rmw=$(bench_ns "BM_ReadModifyWrite/cell_size:$k/kernel:$best")
  # add+max+min: doubles per second, the best repetition
  amm=$(awk -F, -v name="\"BM_AddMaxMin/kernel:$best\"" '$1 == name && $7 > best { best = $7 } END { print best }' <<<"$csv")
  picture=$(bench_ns "BM_Picture/cell_size:$k")
  painted=$(bench_ns "BM_StepAndPicture/cell_size:$k")
  cells=$(awk -F, -v name="\"BM_Picture/cell_size:$k\"" '$1 == name { c = $11 } END { print c }' <<<"$csv")
  # Whole processes: as many steps as cell size 4's count scaled by cells.
  n=$(awk -v s="$steps4" -v c="$cells" 'BEGIN { n = int(s * 10201 / c); print n < 20000 ? 20000 : n }')
  full=$(cpu_seconds "$binary" --headless --seed 1 --cell-size "$k" --steps "$n")
  none=$(cpu_seconds "$binary" --headless --seed 1 --cell-size "$k" --steps 0)
  awk -v k="$k" -v cells="$cells" -v steps="$steps" -v pass="$pass" -v rmw="$rmw" -v amm="$amm" \
      -v picture="$picture" -v painted="$painted" -v n="$n" -v full="$full" -v none="$none" -v proto="${prototype[$k]}" \
      -v protopaint="${prototype_painting[$k]}" 'BEGIN {
    sps = 64e9 / steps                        # BM_Steps runs 64 steps an iteration, BM_StepAndPicture 1,000
    amm_per = 1e9 / amm
    process = (full - none) > 0 ? n / (full - none) : 0
    printf "| %d | %d | %.0f | %.2f | %.0f | %.3f | %.3f | %.4f | %.2f | %.1f | %.0f | %.2f |\n",
           k, cells, sps, sps / proto, process, pass / (cells * 8), rmw / cells, amm_per, (pass / 8) / rmw,
           picture / 1000, 1e12 / painted, 1e12 / painted / protopaint
  }'
done

echo
echo "Field pass, ns per cell and update, by kernel and updates per pass (K):"
printf '| cell size | kernel | K=1 | K=2 | K=4 | K=8 | steps/s |\n|---|---|---|---|---|---|---|\n'
for k in "${sizes[@]}"; do
  cells=$(awk -F, -v name="\"BM_Picture/cell_size:$k\"" '$1 == name { c = $11 } END { print c }' <<<"$csv")
  for entry in "${kernels[@]}"; do
    i=${entry%%:*}
    row="| $k | ${entry#*:} |"
    for K in 1 2 4 8; do
      ns=$(bench_ns "BM_FieldPass/cell_size:$k/kernel:$i/k:$K")
      row+=$(awk -v ns="$ns" -v c="$cells" -v K="$K" 'BEGIN { printf " %.3f |", ns / (c * K) }')
    done
    row+=$(awk -v ns="$(bench_ns "BM_Steps/cell_size:$k/kernel:$i")" 'BEGIN { printf " %.0f |", 64e9 / ns }')
    echo "$row"
  done
done

echo
sweep=$(cpu_seconds "$binary" --sweep --angle 0:180:10 --wiggle 0,20 --runs 10 --steps 2000 --seed 1 --jobs 1 --csv /dev/null)
echo "The worked sweep of docs/sweeps.md (380 runs x 2,000 steps, one thread): $sweep s of CPU"
