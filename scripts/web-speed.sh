#!/usr/bin/env bash
# Steps per second of the WebAssembly core under Node against the native
# runner (the AVX2 kernel, or PATH_SYSTEM_KERNEL) at cell sizes 1, 4 and 10,
# in one run; prints the table of docs/browser.md. Needs both builds
# (scripts/build.sh, scripts/wasm.sh).
#   bash scripts/web-speed.sh [steps at cell size 4]   (default 200000)
set -euo pipefail
cd "$(dirname "$0")/.."
steps4=${1:-200000}
# Cell size 1 has 16 times the cells of size 4, size 10 a sixth of them.
node bench/web_speed.js build-wasm/path-system-core.js build/path-system \
  "1:$((steps4 / 16))" "4:$steps4" "10:$((steps4 * 4))"
