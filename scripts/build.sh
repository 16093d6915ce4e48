#!/usr/bin/env bash
# The main job: builds the native library, the 32-bit QxFunc.dll, qxcalc and
# the web page (web/), then runs qxcalc over the sample bars: the last rows
# and a chart.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
for preset in native win32; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
done
scripts/build-web.sh
scripts/python-env.sh
echo
echo "QxFunc.dll (32-bit Windows): $(pwd)/build/win32/QxFunc.dll"
echo "libQxFunc.so (Linux x86_64): $(pwd)/build/native/libQxFunc.so"
echo "qxcalc: $(pwd)/build/native/qxcalc and $(pwd)/build/win32/qxcalc.exe"

chart=build/sample-chart.svg
table=build/sample-indicators.csv
echo
echo "qxcalc over data/sample.csv (synthetic bars):"
build/native/qxcalc data/sample.csv MTM 10 VR 26 EMA --series close 12 \
  VOLXG 5 0 2.0 --chart "$chart" >"$table"
echo "the last rows of $(pwd)/$table:"
head -n 1 "$table"
tail -n 8 "$table"
echo
echo "chart (open it in a browser): $(pwd)/$chart"
echo
echo "qxfunc in Python: $(pwd)/.venv/bin/python; its pandas example:"
.venv/bin/python python/examples/sample_chart.py data/sample.csv \
  build/sample-python.png | tail -n 1
echo
echo "web page: /usr/bin/python3 -m http.server -d web 8000, then open http://localhost:8000/"
