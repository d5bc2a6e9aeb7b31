#!/usr/bin/env bash
# Configures and builds path-system into build/ (the release preset:
# Release, Ninja; see CMakePresets.json).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release
cmake --build --preset release
