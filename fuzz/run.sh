#!/usr/bin/env bash
# Runs a fuzz target for a fixed time and fails on any finding. Build the
# targets first: cmake --preset fuzz && cmake --build --preset fuzz.
#
#   fuzz/run.sh [exports|qxcalc] [seconds] [libFuzzer options...]
#
# The target defaults to exports (all 22 exports); qxcalc is the command
# line and CSV reader. Seconds default to 60. New inputs go to a scratch
# corpus, or to $QX_FUZZ_CORPUS when set (kept between runs); the seeds
# (fuzz/corpus/ for exports, fuzz/corpus-qxcalc/ for qxcalc) are never
# written. A failing input is saved under build/fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
target=exports
if [[ "${1:-}" == exports || "${1:-}" == qxcalc ]]; then
  target="$1"
  shift
fi
seconds="${1:-60}"
shift || true
fuzzer=build/fuzz/fuzz/qx_fuzz_$target
seeds=fuzz/corpus
dictionary=()
if [[ "$target" == qxcalc ]]; then
  seeds=fuzz/corpus-qxcalc
  dictionary=(-dict=fuzz/qxcalc.dict)
fi
findings=build/fuzz/findings
mkdir -p "$findings"
if [[ -n "${QX_FUZZ_CORPUS:-}" ]]; then
  corpus="$QX_FUZZ_CORPUS"
  mkdir -p "$corpus"
else
  corpus="$(mktemp -d "${TMPDIR:-/tmp}/qxfunc-fuzz.XXXXXX")"
  trap 'rm -rf "$corpus"' EXIT
fi
"$fuzzer" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
  -print_final_stats=1 -artifact_prefix="$findings/" "${dictionary[@]}" "$@" \
  "$corpus" "$seeds"
