#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need.
# Run as root on Debian 12; does nothing when everything is there already.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config git
  qt6-base-dev qt6-base-dev-tools libgl-dev fonts-dejavu-core fonts-dejavu-extra
  zlib1g-dev libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth time
  xdotool imagemagick  # the window test on a real X server: clicks, screenshots
)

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
