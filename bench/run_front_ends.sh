#!/usr/bin/env bash
# Builds what the front-end benchmark needs (the native qxcalc, the
# bench-native qxfront_bench and qxmachine_bench, the page's module and the Python package),
# runs bench/front_ends.py and rewrites the front-end sections of
# bench/RESULTS.md; the other sections stay as they are. Not a test: it
# takes several minutes, and its figures depend on what else runs on the
# machine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh >/dev/null
cmake --preset native >/dev/null
cmake --build --preset native --target qxcalc
cmake --preset bench-native >/dev/null
cmake --build build/bench-native --target qxfront_bench qxmachine_bench
scripts/build-web.sh
scripts/python-env.sh
.venv/bin/python bench/front_ends.py --write bench/RESULTS.md "$@"
