#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once in the normal
# (Release) build and once in the sanitizer build (build-asan/), and the
# Python module's tests on the module installed by pip into build-venv/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh
ctest --test-dir build --output-on-failure -j2
bash scripts/python-test.sh
bash scripts/sanitize.sh
