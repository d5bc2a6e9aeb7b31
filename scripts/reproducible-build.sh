#!/usr/bin/env bash
# Builds the packages of one commit twice, from two copies of its sources
# in two different folders, each with a build of its own (no compiler
# cache), and compares them byte for byte; on a difference, diffoscope
# (Debian's package of that name, when installed) says where it lies.
# Slow (two release builds of the programs): not part of the tests;
# scripts/package-test.sh checks the faster half, that one build packs into
# the same bytes each time.
#   bash scripts/reproducible-build.sh [COMMIT]   (default HEAD)
set -euo pipefail
cd "$(dirname "$0")/.."
commit=$(git rev-parse "${1:-HEAD}")
export SOURCE_DATE_EPOCH
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct "$commit")
export CCACHE_DISABLE=1
# Two compile jobs at most (a machine shared with others); more with
# CMAKE_BUILD_PARALLEL_LEVEL set.
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-2}
work=$(mktemp -d /var/tmp/path-system-reproducible.XXXXXX)
trap 'rm -rf "$work"' EXIT
for copy in first second-copy; do
  mkdir -p "$work/$copy/sources"
  git archive "$commit" | tar -x -C "$work/$copy/sources"
  (
    cd "$work/$copy/sources"
    cmake --preset release -DPATH_SYSTEM_BUILD_TESTS=OFF -DPATH_SYSTEM_BUILD_BENCH=OFF >"$work/$copy/configure.log"
    nice -n 10 bash scripts/package.sh "$work/$copy/debs" >"$work/$copy/build.log" 2>&1
  ) || { tail -20 "$work/$copy/build.log"; exit 1; }
done
status=0
for deb in "$work"/first/debs/*.deb; do
  name=$(basename "$deb")
  if cmp -s "$deb" "$work/second-copy/debs/$name"; then
    echo "same bytes: $name ($(stat -c %s "$deb") bytes)"
  else
    echo "FAIL differs: $name"
    status=1
    if command -v diffoscope >/dev/null; then diffoscope "$deb" "$work/second-copy/debs/$name" | head -60; fi
  fi
done
exit "$status"
