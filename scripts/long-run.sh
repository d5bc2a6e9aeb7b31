#!/usr/bin/env bash
# Long-run check: a headless run of 1,000,000 steps at cell size 10 must end
# with no more resident memory than a run of 1,000 steps, within noise (peak
# resident set of each process, measured by /usr/bin/time). A second pair of runs writes
# the trace to /dev/null; there the long run may hold at most the trace's
# bounded write buffer (flushed at every MiB) more.
# Address-space randomisation is switched off for the runs (setarch -R);
# still, the shared libraries (Qt) make the peak of one and the same run vary
# by up to about 200 KiB, so the long run may exceed the short one by
# noise_kb: a leak of even half a byte per step would show more than that.
# Takes a few minutes.
# Usage: scripts/long-run.sh [long steps, default 1000000]
set -euo pipefail
cd "$(dirname "$0")/.."
long_steps=${1:-1000000}
short_steps=1000
noise_kb=512
trace_buffer_kb=3072

if [[ ! -x /usr/bin/time ]]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends time
fi
bash scripts/build.sh >/dev/null

fixed=(setarch "$(uname -m)" -R)
"${fixed[@]}" true 2>/dev/null || { echo "note: setarch -R not permitted here; figures may vary by a few pages"; fixed=(); }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One headless run: its peak resident set in KiB into $peak, its summary printed.
run() {
  "${fixed[@]}" /usr/bin/time -f '%M' -o "$work/rss" \
    build/path-system --headless --seed 1 --cell-size 10 "$@" 2>"$work/err" >/dev/null
  echo "  $* -> $(grep '^done:' "$work/err")"
  peak=$(cat "$work/rss")
}

status=0
check() {  # name, allowed excess in KiB, then the options both runs share
  local name=$1 allowed=$2 short long verdict=ok
  shift 2
  run --steps "$short_steps" "$@"; short=$peak
  run --steps "$long_steps" "$@"; long=$peak
  ((long <= short + allowed)) || { verdict=FAILED; status=1; }
  echo "$name: peak resident $short KiB after $short_steps steps, $long KiB after $long_steps steps (allowed +$allowed KiB): $verdict"
}

check "no trace" "$noise_kb"
check "trace to /dev/null" $((noise_kb + trace_buffer_kb)) --trace /dev/null
exit "$status"
