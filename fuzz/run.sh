#!/usr/bin/env bash
# Runs the fuzz target over all 22 exports for a fixed time and fails on any
# finding. Build it first: cmake --preset fuzz && cmake --build --preset fuzz.
#
#   fuzz/run.sh [seconds] [libFuzzer options...]
#
# Seconds default to 60. New inputs go to a scratch corpus, or to
# $QX_FUZZ_CORPUS when set (kept between runs); fuzz/corpus/ seeds it and is
# never written. A failing input is saved under build/fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true
fuzzer=build/fuzz/fuzz/qx_fuzz_exports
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
  -print_final_stats=1 -artifact_prefix="$findings/" "$@" \
  "$corpus" fuzz/corpus
