#!/usr/bin/env bash
# Builds and runs the benchmarks, natively (Google Benchmark) and against the
# real build/win32/QxFunc.dll under Wine, and rewrites the README's
# "## Performance" section with the tables of this one run. Not a test: it
# takes a few minutes, and its figures depend on the machine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

cmake -S . -B build/bench-native -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQX_BENCHMARKS=ON -DQX_TESTS=OFF >/dev/null
cmake --build build/bench-native --target qxfunc_bench
cmake --preset win32 >/dev/null
cmake --build --preset win32 --target QxFunc
cmake -S . -B build/bench-win32 -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
  -DQX_BENCHMARKS=ON -DQX_TESTS=OFF >/dev/null
cmake --build build/bench-win32 --target qxfunc_bench

out="$(mktemp -d "${TMPDIR:-/tmp}/qxfunc-bench.XXXXXX")"
trap 'rm -rf "$out"' EXIT
echo "== native"
build/bench-native/qxfunc_bench >"$out/native.md"
echo "== QxFunc.dll under Wine"
dll="Z:$(pwd)/build/win32/QxFunc.dll"
scripts/wine-run build/bench-win32/qxfunc_bench.exe "${dll//\//\\}" \
  | tr -d '\r' >"$out/wine.md"

cpu="$(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //')"
python3 - "$out/native.md" "$out/wine.md" "$cpu" "$(date -u +%Y-%m-%d)" <<'PY'
import re, sys
native, wine, cpu, day = open(sys.argv[1]).read(), open(sys.argv[2]).read(), sys.argv[3], sys.argv[4]
section = f"""## Performance

Figures from one run of `bash scripts/bench.sh` ({day}, {cpu}), which
rebuilds the benchmarks and rewrites this section. Each cell is the time per
bar in ns (the fastest of five repetitions: on a shared machine interference
only adds time) and, in brackets, its ratio to a floor timed in the same
run: the one-pass floor reads each 32-byte bar and writes one float; the EMA
chain is
y[i] = (2x[i] + 25y[i-1]) / 27 in double, rounded to float at each step; the
DMA chain is y[i] = 0.3x[i] + 0.7y[i-1] likewise. Shared machines are noisy,
so compare ratios within a run, not times between runs. Bars are a random
walk of two-decimal closes with whole-number volumes; at 1,000 bars every
call takes another slice of the first 100,000 bars. "Mixed volumes" are the
same bars with volumes from 0.001 to 10^7, where the volume ratio's sums
cannot be carried exactly. The second table of each build compares the
module with the straightforward loops kept in `tests/reference/`
(straightforward ns / module ns = speed-up).

Every fast path gives the same bits as its straightforward loop; the
randomized comparisons in `tests/test_fast_paths.cpp` check it in every
suite of `scripts/test.sh`. How the fast paths keep the bits:

- VR carries its three sums from one position to the next (the bar that
  enters added, the bar that leaves taken off) as long as the volumes keep
  every such sum exact: all finite, multiples of one power of two 2^q, and
  their magnitudes adding up to less than 2^(q+53), which whole-number share
  counts satisfy unless the whole series trades 2^53 shares. From the first
  chunk of 256 positions where they do not, it forms each position's sums
  afresh, newest bar first.
- VR's afresh sums, VRXG's averages, VOLXG's and DMKI's sums round at every
  addition, so each position sums its own window in its own order; 16
  adjacent positions are summed together in SSE2 lanes, adding +0.0 (which
  leaves a sum that is never -0.0 unchanged) where a bar does not count.
- A single-precision sum formed as `(float)((double)T + x)` from floats T
  and x is exactly the single-precision sum `T + x` (double has more than
  twice float's precision, so rounding twice is the same as rounding once),
  so VOLXG's and VRXG's sums, VOLXG's average and threshold, and DMKI's sums
  where all prices of a window lie within a factor 2 of each other (so that
  every difference is exact) run four lanes of single precision.
- MTM and VROC compute four positions at a time, with two double divisions
  per instruction. EMA and DMA are their own serial chains already; CYOVAR
  and KSTVAR (five dependent double divisions per bar) and DDEXG are left as
  they were.

Why a target in the list below can fall short: MTM and VROC are bound by one double
division per bar, which on this machine costs more than the one-pass floor's
whole bar whenever the bars are in cache (at 1,000,000 bars both are bound
by memory and the ratio falls near 1); VR's carried path classifies every
bar twice (as it enters and as it leaves) and checks the exactness condition
on the way, which is several times the work of the floor's plain copy; VR's
afresh sums at N = 250 are bound by their additions themselves (three double
additions per bar and window offset, with two additions per cycle at best);
at 1,000,000 bars VOLXG and VR's afresh sums at N = 26 wait on memory like
the floor (6 to 7 ns a bar), while the straightforward loops' 26 additions
cost little more than 20 ns, so nothing can be 4x faster there.

### Native (Linux x86_64, g++)

{native.strip()}

### QxFunc.dll under Wine (32-bit, SSE2)

{wine.strip()}
"""
text = open("README.md").read()
match = re.search(r"^## Performance\n.*?(?=^## |\Z)", text, flags=re.S | re.M)
if match:
    text = text[:match.start()] + section + ("\n" if match.end() < len(text) else "") + text[match.end():]
else:
    text = text.rstrip("\n") + "\n\n" + section
open("README.md", "w").write(text)
PY
echo "README.md: ## Performance rewritten"
