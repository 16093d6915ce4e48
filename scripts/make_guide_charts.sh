#!/usr/bin/env bash
# Draws the charts of docs/indicators.md with qxcalc over the bars of 2024
# and 2025 in data/sample.csv, one chart per indicator.
#
#   bash scripts/make_guide_charts.sh                  builds qxcalc (native preset), rewrites docs/charts/
#   bash scripts/make_guide_charts.sh --check QXCALC   draws with QXCALC into a temporary folder and fails,
#                                                      naming the file, where docs/charts/ differs or
#                                                      docs/indicators.md does not show a chart
set -euo pipefail
cd "$(dirname "$0")/.."

# File name, then the exports and parameters as qxcalc takes them.
charts=(
  "mtm    MTM 10"
  "vroc   VROC 12"
  "vr     VR 26"
  "vrxg   VR 26 VRXG 26 6"
  "volxg  VOLXG 20 0 2.0"
  "cyovar CYOVAR 10 15 20 30"
  "kstvar KSTVAR 10 15 20 30"
  "dmki   DMKI 14"
  "ema    EMA --series close 12 EMA --series close 26"
  "dma    DMA --series close 0.1"
  "ddexg  DDEXG 1 0 --ext 2.5,0 --data-kind 2 DDEXG 3 0"
)
bars_file=sample-2024-2025.csv
committed=docs/charts

# draw QXCALC FOLDER: every chart into FOLDER (absolute paths both).
draw() {
  local qxcalc=$1 folder=$2 name words log
  # The chart's title names the file that qxcalc reads, so it is read under
  # the same name from a folder of its own on every run.
  awk -F, 'NR == 1 || $1 >= "2024"' data/sample.csv >"$folder/$bars_file"
  for chart in "${charts[@]}"; do
    read -r name words <<<"$chart"
    # shellcheck disable=SC2086 # the words are separate arguments
    if ! log=$(cd "$folder" && "$qxcalc" "$bars_file" $words \
                 --chart "$name.svg" 2>&1 >/dev/null); then
      echo "qxcalc $words failed:" >&2
      echo "$log" >&2
      return 1
    fi
  done
  rm "$folder/$bars_file"
}

work=$(mktemp -d "${TMPDIR:-/tmp}/qxfunc-charts.XXXXXX")
trap 'rm -rf "$work"' EXIT

if [[ ${1:-} == --check ]]; then
  [[ $# -eq 2 ]] || { echo "usage: $0 --check QXCALC" >&2; exit 2; }
  draw "$(realpath "$2")" "$work"
  status=0
  for file in "$work"/*.svg; do
    name=$(basename "$file")
    if [[ ! -f $committed/$name ]]; then
      echo "$committed/$name is missing" >&2
      status=1
    elif ! cmp -s "$file" "$committed/$name"; then
      echo "$committed/$name differs from what qxcalc draws now" >&2
      status=1
    fi
    if ! grep -q "(charts/$name)" docs/indicators.md; then
      echo "docs/indicators.md shows no charts/$name" >&2
      status=1
    fi
  done
  if ! python3 -c 'import sys, xml.etree.ElementTree as xml
for name in sys.argv[1:]: xml.parse(name)' "$work"/*.svg; then
    echo "a chart that qxcalc draws now is not well-formed XML" >&2
    status=1
  fi
  for file in "$committed"/*.svg; do
    [[ -f $work/$(basename "$file") ]] && continue
    echo "$file is drawn by no entry of $0" >&2
    status=1
  done
  if [[ $status -ne 0 ]]; then
    echo "bash scripts/make_guide_charts.sh redraws the charts" >&2
  fi
  exit $status
fi

[[ $# -eq 0 ]] || { echo "usage: $0 [--check QXCALC]" >&2; exit 2; }
cmake --preset native >/dev/null
cmake --build --preset native --target qxcalc >/dev/null
draw "$(pwd)/build/native/qxcalc" "$work"
rm -f "$committed"/*.svg
mv "$work"/*.svg "$committed"/
echo "drew $(ls "$committed"/*.svg | wc -l) charts into $committed/"
