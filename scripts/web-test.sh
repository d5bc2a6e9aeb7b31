#!/usr/bin/env bash
# The browser edition's tests: the page's own logic under Node, and the page
# in headless Chromium (Debian's /usr/bin/chromium, driven by playwright-core
# from web/package-lock.json) served from build-web/ on 127.0.0.1, against
# the native program build/path-system (scripts/build.sh makes it).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/web.sh
cd web
npm ci --no-audit --no-fund --loglevel=error
node --test tests/*.test.mjs
