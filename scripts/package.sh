#!/usr/bin/env bash
# Builds the Debian package build/path-system_VERSION_ARCH.deb from the
# release build (built first when needed) by CPack: the program, its menu
# entry, icon, manual page and AppStream data, the README and the licence.
# Its run-time dependencies come from the libraries the binary links
# (dpkg-shlibdeps). Install it with: apt install ./build/path-system_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ ! -f build/CMakeCache.txt ]]; then cmake --preset release; fi
cmake --build --preset release
rm -f build/path-system_*.deb
(cd build && cpack -G DEB)
ls build/path-system_*.deb
