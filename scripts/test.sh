#!/usr/bin/env bash
# Every suite: native, under AddressSanitizer and UndefinedBehaviorSanitizer,
# and the real QxFunc.dll under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

WINEPREFIX="$(mktemp -d "${TMPDIR:-/tmp}/qxfunc-wine.XXXXXX")/prefix"
export WINEPREFIX
trap 'rm -rf "$(dirname "$WINEPREFIX")"' EXIT

for preset in native sanitize win32; do
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
echo "all suites passed"
