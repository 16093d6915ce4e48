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

# stage NAME SUMMARY COMMAND...: runs the command with its output in
# build/logs/NAME.log; one line on success, the whole log on failure. The
# line's summary is read by scripts/stage_summary.py from what the runner
# wrote for machines: SUMMARY is junit (the command writes the JUnit report
# "$(report NAME)"), fuzz (libFuzzer's final statistics in the log),
# build:DIR (the steps ninja ran in DIR) or - (none).
report() {
  echo "$PWD/$logs/$1.xml"
}

stage() {
  local name="$1" kind="$2"
  shift 2
  local log="$logs/$name.log"
  local start=$SECONDS start_ns
  start_ns="$(date +%s%N)"
  rm -f "$(report "$name")"
  if "$@" >"$log" 2>&1; then
    local what=done
    case "$kind" in
      junit) what="$(/usr/bin/python3 scripts/stage_summary.py junit "$(report "$name")" 2>&1)" ;;
      fuzz) what="$(/usr/bin/python3 scripts/stage_summary.py fuzz "$log" 2>&1)" ;;
      build:*) what="$(/usr/bin/python3 scripts/stage_summary.py ninja "${kind#build:}" "$start_ns" 2>&1)" ;;
    esac || {
      cat "$log"
      printf 'FAILED %s after %ds: %s\n' "$name" $((SECONDS - start)) "$what"
      exit 1
    }
    printf 'ok   %-20s %4ds  %s\n' "$name" $((SECONDS - start)) "$what"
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
  stage "build-$preset" "build:build/$preset" build "$preset"
  stage "test-$preset" junit ctest --preset "$preset" \
    --output-junit "$(report "test-$preset")"
done

# The web page: the JavaScript module under Node's test runner, the page in
# headless Chromium; both against the native qxcalc built above.
stage build-web - scripts/build-web.sh
stage test-web junit node --test --test-reporter=tap \
  --test-reporter-destination=stdout --test-reporter=junit \
  --test-reporter-destination="$(report test-web)" tests/web/

# Robustness: the threads tests under ThreadSanitizer, then each fuzz target
# for a fixed time (fuzz/run.sh [exports|qxcalc] SECONDS for longer).
stage build-tsan build:build/tsan build tsan
stage test-tsan junit ctest --preset tsan --output-junit "$(report test-tsan)"
stage build-fuzz build:build/fuzz build fuzz
stage fuzz-exports fuzz fuzz/run.sh exports 60
stage fuzz-qxcalc fuzz fuzz/run.sh qxcalc 30

# The Python package: installed into .venv, its types checked by mypy, its
# pytest suite against the native qxcalc built above, with every command of
# README.md and docs/; then the same suite with the extension under the
# sanitizers.
stage python-env - scripts/python-env.sh
stage python-types - /usr/bin/python3 -m mypy --config-file pyproject.toml \
  --cache-dir build/mypy python/qxfunc python/tests/typed_usage.py
stage test-python junit .venv/bin/python -m pytest -q -p no:cacheprovider \
  --junitxml="$(report test-python)" python/tests tests/docs/test_commands.py
stage test-python-sanitize junit scripts/python-sanitized.sh \
  --junitxml="$(report test-python-sanitize)"
echo "all suites passed (logs: $logs/)"
