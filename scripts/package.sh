#!/usr/bin/env bash
# Builds the Debian packages from the release build (built first when
# needed) by CPack, one per install component (cmake/package.cmake):
#   build/path-system-cli_VERSION_ARCH.deb    the program without Qt or FFmpeg
#   build/path-system_VERSION_ARCH.deb        the window and the sweeps' plots
#   build/path-system-movie_VERSION_ARCH.deb  movies for the command line
# Their run-time dependencies come from the libraries each program links
# (dpkg-shlibdeps). Install with: apt install ./build/path-system*.deb
#
# One commit gives the same bytes each time: every time stamp inside the
# packages is the commit's (SOURCE_DATE_EPOCH, unless set already), and
# the build keeps its folders out of what it compiles (-ffile-prefix-map).
#   bash scripts/package.sh [OUTPUT_FOLDER]   (default build/)
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build}
if [[ -z ${SOURCE_DATE_EPOCH:-} ]]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null) || SOURCE_DATE_EPOCH=$(stat -c %Y CMakeLists.txt)
fi
export SOURCE_DATE_EPOCH
if [[ ! -f build/CMakeCache.txt ]]; then cmake --preset release; fi
cmake --build --preset release
mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -f "$out"/path-system*_*.deb
(cd build && cpack -G DEB -B "$out" >/dev/null)
# CPack leaves its staging folder beside the packages.
rm -rf "$out/_CPack_Packages"
ls "$out"/path-system*_*.deb
