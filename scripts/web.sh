#!/usr/bin/env bash
# Builds the browser edition into build-web/: the core as WebAssembly (the
# preset wasm, build-wasm/path-system-core.js, the WebAssembly inside it)
# and the page (web/page/). build-web/ is a folder of static files that any
# static host serves; to open it here:
#   python3 -m http.server -d build-web --bind 127.0.0.1   (then open http://127.0.0.1:8000/)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/wasm.sh
rm -rf build-web.partial
mkdir build-web.partial
cp web/page/*.html web/page/*.css web/page/*.js build-wasm/path-system-core.js build-web.partial/
rm -rf build-web
mv build-web.partial build-web
echo "build-web/ is ready: python3 -m http.server -d build-web --bind 127.0.0.1, then open http://127.0.0.1:8000/"
