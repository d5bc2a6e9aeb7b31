#!/usr/bin/env bash
# The threaded paths under ThreadSanitizer: builds the preset
# thread-sanitizer (build-tsan/: the program with its sweep plot, the core
# tests and the Python module with -fsanitize=thread; no window or
# benchmarks) and runs the tests that start threads: the sweep's jobs,
# --threads 2 over the field, the frame writer's thread (frames, movies),
# interrupts and signals, thread and process limits, and the Python
# module's threads (python_threads: its sweeps, steps with the GIL released,
# signal handlers between blocks). The first report fails its test; the
# times of the build and of the tests are printed at the end.
# docs/reliability.md says when to run it and what it took.
#   bash scripts/tsan.sh [ctest -R pattern]
set -euo pipefail
cd "$(dirname "$0")/.."
pattern=${1:-'Sweep|Headless|Thread|Interrupt|Reliability|Movie|RunRecordReplay|python_threads'}
start=$SECONDS
cmake --preset thread-sanitizer
cmake --build --preset thread-sanitizer
built=$SECONDS
status=0
ctest --preset thread-sanitizer -R "$pattern" || status=$?
echo "ThreadSanitizer: build $((built - start)) s, tests $((SECONDS - built)) s"
exit $status
