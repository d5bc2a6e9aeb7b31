#!/usr/bin/env bash
# Builds the core as WebAssembly for the browser page and Node into
# build-wasm/ (the wasm preset: emscripten's toolchain, Release, Ninja; see
# CMakePresets.json): build-wasm/path-system-core.js, the WebAssembly inside.
set -euo pipefail
cd "$(dirname "$0")/.."
# Debian's emscripten runs its JavaScript tools with the system's node; its
# modules live in /usr/share/nodejs.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
cmake --preset wasm
cmake --build --preset wasm
