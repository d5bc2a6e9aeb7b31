#!/usr/bin/env bash
# Builds everything with AddressSanitizer + UndefinedBehaviorSanitizer into
# build-asan/ (the sanitizer preset: tests only, no benchmarks) and runs the
# whole test suite there. The first sanitizer report fails the test that
# caused it.
# Usage: scripts/sanitize.sh [extra ctest arguments]
# BUILD_TYPE=Debug builds into build-asan-debug/ instead (the sanitizer-debug
# preset): slower, so it catches tests that depend on the machine's speed.
# Another BUILD_TYPE builds into build-asan-TYPE/.
set -euo pipefail
cd "$(dirname "$0")/.."
build_type=${BUILD_TYPE:-RelWithDebInfo}
case $build_type in
  RelWithDebInfo) preset=sanitizer dir=build-asan ;;
  Debug) preset=sanitizer-debug dir=build-asan-debug ;;
  *) preset=sanitizer dir=build-asan-$(tr '[:upper:]' '[:lower:]' <<<"$build_type") ;;
esac

# Same window setting as the normal build, so the widget tests run here too.
ui=OFF
if [[ -f build/CMakeCache.txt ]]; then
  ui=$(sed -n 's/^PATH_SYSTEM_BUILD_UI:BOOL=//p' build/CMakeCache.txt)
  ui=${ui:-OFF}
fi

cmake --preset "$preset" -B "$dir" -DCMAKE_BUILD_TYPE="$build_type" -DPATH_SYSTEM_BUILD_UI="$ui"
cmake --build "$dir"
# The test preset sets the sanitizers' options (ASAN_OPTIONS and the others
# given here come after its own, so they win).
ctest --preset "$preset" --test-dir "$dir" "$@"
