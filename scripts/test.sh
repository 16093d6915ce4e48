#!/usr/bin/env bash
# Every suite: native, under AddressSanitizer and UndefinedBehaviorSanitizer,
# and the real QxFunc.dll under Wine; then the robustness stages.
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

# Robustness: the threads test under ThreadSanitizer, then the fuzz target
# over every export for a fixed minute (fuzz/run.sh SECONDS for longer).
echo "== tsan"
cmake --preset tsan >/dev/null
cmake --build --preset tsan
ctest --preset tsan
echo "== fuzz"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
fuzz/run.sh 60
# The Python package: installed into .venv, its pytest suite against the
# native qxcalc built above.
echo "== python"
scripts/python-env.sh
.venv/bin/python -m pytest -q -p no:cacheprovider python/tests
echo "all suites passed"
