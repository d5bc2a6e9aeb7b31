#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once in the normal
# (Release) build and once in the sanitizer build (build-asan/); the builds
# and the test runs are the presets of CMakePresets.json. The Debian package
# is built from the release build and checked with what it installs. The
# Python module's tests run on the module installed by pip into build-venv/;
# the WebAssembly core's (build-wasm/) under Node, the browser page's in
# headless Chromium. Each stage's time is printed as it ends, and all of
# them at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

times=()
# Runs one stage (a name, then its command) and notes its wall time.
stage() {
  local name=$1 start=$SECONDS
  shift
  "$@"
  local took=$((SECONDS - start))
  times+=("$(printf '%-28s %4d:%02d' "$name" $((took / 60)) $((took % 60)))")
  echo "== stage \"$name\" took $((took / 60)) min $((took % 60)) s"
}

stage "dependencies" bash scripts/deps.sh
stage "release build" bash scripts/build.sh
stage "release tests" ctest --preset release
stage "package checks" bash scripts/package-test.sh
stage "Python module and tests" bash scripts/python-test.sh
# The WebAssembly core under Node, against the release build's runner.
stage "WebAssembly build" bash scripts/wasm.sh
stage "WebAssembly tests" ctest --preset wasm
# The browser page (build-web/) in headless Chromium, against the same.
stage "browser page tests" bash scripts/web-test.sh
stage "sanitizer build and tests" bash scripts/sanitize.sh

echo "== time per stage (min:s), $SECONDS s in all"
printf '%s\n' "${times[@]}"
