#!/usr/bin/env bash
# The web page's built files (web/dist/): the WebAssembly module from the
# wasm preset, then the npm packages pinned in package-lock.json and the
# page's bundles. scripts/build.sh and scripts/test.sh run it.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v npm >/dev/null || { echo "build-web: npm (Node.js 18 or later) is needed" >&2; exit 1; }
cmake --preset wasm >/dev/null
cmake --build --preset wasm | { grep -v -e '^\[' -e '^ninja: no work' || true; }
if [ ! -f node_modules/.package-lock.json ] ||
   [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund --loglevel=error >/dev/null
fi
node scripts/build-web.mjs
