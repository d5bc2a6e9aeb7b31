#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need.
# Run as root on Debian 12; does nothing when everything is there already.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config git
  qt6-base-dev qt6-base-dev-tools libgl-dev fonts-dejavu-core fonts-dejavu-extra
  zlib1g-dev libgtest-dev libgmock-dev libbenchmark-dev
  # movies (--movie, "record movie"): FFmpeg's containers and its lossless
  # encoders, x264, FFV1 and libvpx's VP9, as Debian builds them
  libavformat-dev libavcodec-dev libavutil-dev
  xvfb xauth time
  xdotool imagemagick  # the window test on a real X server: clicks, screenshots
  x11-utils  # xprop: the window's size hints on a real X server
  openbox  # a window manager that frames windows: the magnified view's title bar on the screen
  # the Python module (pip install .): pybind11 for the binding, numpy for its
  # arrays, pandas for tables, PIL and pytest for its tests, matplotlib and
  # Dask for the examples
  pybind11-dev python3-dev python3-venv python3-numpy python3-pandas python3-pil python3-pytest
  python3-matplotlib python3-dask python3-distributed
  emscripten  # the core as WebAssembly (scripts/wasm.sh)
  chromium  # the browser page's tests (scripts/web-test.sh), headless
  # the desktop program and its Debian package: the icon's PNGs drawn from its
  # SVG, the package (dpkg-shlibdeps) and its checks (the menu entry, the
  # AppStream data, lintian, the manual page, the icons' sizes), and the clean
  # Debian 12 root of scripts/clean-debian-install.sh
  librsvg2-bin dpkg-dev desktop-file-utils appstream lintian man-db groff-base file debootstrap
)
# Node runs the WebAssembly core's tests and emscripten's tools; Debian's
# nodejs only where no node is installed already.
if ! command -v node >/dev/null; then packages+=(nodejs); fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
