#!/usr/bin/env bash
# Builds everything with AddressSanitizer + UndefinedBehaviorSanitizer into
# build-asan/ (tests only, no benchmarks) and runs the whole test suite there.
# The first sanitizer report fails the test that caused it.
# Usage: scripts/sanitize.sh [extra ctest arguments]
# BUILD_TYPE=Debug builds into build-asan-debug/ instead: slower, so it
# catches tests that depend on the machine's speed.
set -euo pipefail
cd "$(dirname "$0")/.."
build_type=${BUILD_TYPE:-RelWithDebInfo}
dir=build-asan
[[ $build_type == RelWithDebInfo ]] || dir=build-asan-$(tr '[:upper:]' '[:lower:]' <<<"$build_type")

# Same window setting as the normal build, so the widget tests run here too.
ui=OFF
if [[ -f build/CMakeCache.txt ]]; then
  ui=$(sed -n 's/^PATH_SYSTEM_BUILD_UI:BOOL=//p' build/CMakeCache.txt)
  ui=${ui:-OFF}
fi

cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" \
  -DPATH_SYSTEM_SANITIZE=ON -DPATH_SYSTEM_BUILD_BENCH=OFF -DPATH_SYSTEM_BUILD_UI="$ui"
cmake --build "$dir"

export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:halt_on_error=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
if [[ -s scripts/lsan-suppressions.txt ]]; then
  export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan-suppressions.txt${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
fi
ctest --test-dir "$dir" --output-on-failure -j2 "$@"
