#!/usr/bin/env bash
# The main job: builds the native library and the 32-bit QxFunc.dll.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
for preset in native win32; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
done
echo
echo "QxFunc.dll (32-bit Windows): $(pwd)/build/win32/QxFunc.dll"
echo "libQxFunc.so (Linux x86_64): $(pwd)/build/native/libQxFunc.so"
