#!/usr/bin/env bash
# Every suite: native, under AddressSanitizer and UndefinedBehaviorSanitizer,
# the real QxFunc.dll under Wine, the web page in headless Chromium; then the
# robustness stages. Each stage
# prints one line when it passes (what ran, how long, and for a fuzzer its
# executions and coverage); its whole log is kept under build/logs/, and is
# printed when the stage fails.
set -euo pipefail
cd "$(dirname "$0")/.."
logs=build/logs
mkdir -p "$logs"
scripts/setup.sh >"$logs/setup.log" 2>&1 || {
  cat "$logs/setup.log"
  echo "FAILED setup (log: $logs/setup.log)"
  exit 1
}

WINEPREFIX="$(mktemp -d "${TMPDIR:-/tmp}/qxfunc-wine.XXXXXX")/prefix"
export WINEPREFIX
trap 'rm -rf "$(dirname "$WINEPREFIX")"' EXIT

# The summary of a stage's log: ctest's or pytest's count of tests, a
# fuzzer's runs and coverage, or the steps of a build.
summary() {
  local log="$1"
  local tests runs cov points
  tests="$(grep -Eo '[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1 || true)"
  if [[ -n "$tests" ]]; then
    echo "${tests##* out of } tests passed"
    return
  fi
  tests="$(grep -Eo '^=*[ ]*[0-9]+ passed[^=]* in [0-9.]+s' "$log" | tail -n 1 | sed -E 's/^=* *//; s/ in [0-9.]+s$//' || true)"
  if [[ -n "$tests" ]]; then
    echo "pytest: $tests"
    return
  fi
  # Node's test runner, and the timing that the browser tests report.
  tests="$(grep -Eo '^# pass [0-9]+' "$log" | tail -n 1 || true)"
  if [[ -n "$tests" ]]; then
    echo "${tests##* } tests passed$(grep -Eo '; timing: .*' "$log" | head -n 1 || true)"
    return
  fi
  runs="$(grep -Eo 'stat::number_of_executed_units: [0-9]+' "$log" | tail -n 1 | grep -Eo '[0-9]+$' || true)"
  if [[ -n "$runs" ]]; then
    cov="$(grep -Eo 'DONE +cov: [0-9]+' "$log" | tail -n 1 | grep -Eo '[0-9]+$' || true)"
    points="$(sed -nE 's/.*\(([0-9]+) inline 8-bit counters\).*/\1/p' "$log" | head -n 1)"
    echo "$runs executions, coverage ${cov:-?} of ${points:-?} points, no finding"
    return
  fi
  if grep -q 'no work to do' "$log"; then
    echo "up to date"
  elif grep -Eq '^\[[0-9]+/[0-9]+\]' "$log"; then
    echo "built, $(grep -Eo '^\[[0-9]+/[0-9]+\]' "$log" | tail -n 1 | grep -Eo '[0-9]+\]' | tr -d ']') steps"
  fi
}

# stage NAME COMMAND...: runs the command with its output in
# build/logs/NAME.log; one line on success, the whole log on failure.
stage() {
  local name="$1"
  shift
  local log="$logs/$name.log"
  local start=$SECONDS
  if "$@" >"$log" 2>&1; then
    local what
    what="$(summary "$log")"
    printf 'ok   %-20s %4ds  %s\n' "$name" $((SECONDS - start)) "${what:-done}"
  else
    cat "$log"
    printf 'FAILED %s after %ds (log: %s)\n' "$name" $((SECONDS - start)) "$log"
    exit 1
  fi
}

build() {
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1"
}

for preset in native sanitize win32; do
  stage "build-$preset" build "$preset"
  stage "test-$preset" ctest --preset "$preset"
done

# The web page: the JavaScript module under Node's test runner, the page in
# headless Chromium; both against the native qxcalc built above.
stage build-web scripts/build-web.sh
stage test-web node --test tests/web/

# Robustness: the threads tests under ThreadSanitizer, then each fuzz target
# for a fixed time (fuzz/run.sh [exports|qxcalc] SECONDS for longer).
stage build-tsan build tsan
stage test-tsan ctest --preset tsan
stage build-fuzz build fuzz
stage fuzz-exports fuzz/run.sh exports 60
stage fuzz-qxcalc fuzz/run.sh qxcalc 30

# The Python package: installed into .venv, its types checked by mypy, its
# pytest suite against the native qxcalc built above; then the same suite
# with the extension under the sanitizers.
stage python-env scripts/python-env.sh
stage python-types /usr/bin/python3 -m mypy --config-file pyproject.toml \
  --cache-dir build/mypy python/qxfunc python/tests/typed_usage.py
stage test-python .venv/bin/python -m pytest -q -p no:cacheprovider python/tests
stage test-python-sanitize scripts/python-sanitized.sh
echo "all suites passed (logs: $logs/)"
