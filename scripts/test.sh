#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once in the normal
# (Release) build and once in the sanitizer build (build-asan/); the builds
# and the test runs are the presets of CMakePresets.json. The Python
# module's tests run on the module installed by pip into build-venv/; the
# WebAssembly core's (build-wasm/) under Node.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh
ctest --preset release
bash scripts/python-test.sh
# The WebAssembly core under Node, against the release build's runner.
bash scripts/wasm.sh
ctest --preset wasm
bash scripts/sanitize.sh
