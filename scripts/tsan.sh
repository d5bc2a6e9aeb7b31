#!/usr/bin/env bash
# The threaded paths under ThreadSanitizer: builds the preset
# thread-sanitizer (build-tsan/: the program, the core tests and the Python
# module with -fsanitize=thread; no window, plot or benchmarks) and runs the
# tests that start threads: the sweep's jobs, --threads 2 over the field,
# interrupts and signals, and the Python module's threads (python_threads).
# The first report fails its test. Not part of scripts/test.sh (see
# docs/reliability.md for its time); run it before a release of the
# threaded code.
#   bash scripts/tsan.sh [ctest -R pattern]
set -euo pipefail
cd "$(dirname "$0")/.."
pattern=${1:-'Sweep|Headless|Thread|Interrupt|Reliability|python_threads'}
cmake --preset thread-sanitizer
cmake --build --preset thread-sanitizer
ctest --preset thread-sanitizer -R "$pattern"
