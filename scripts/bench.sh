#!/usr/bin/env bash
# Builds the benchmarks through the presets bench-native and bench-win32,
# runs them on one pinned core, natively and against the bench-win32
# build's QxFunc.dll under Wine, and rewrites bench/RESULTS.md
# with the tables of this one run. Not a test: it takes several minutes, and
# its figures depend on the machine and on what else runs on it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

for preset in bench-native bench-win32; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
done

out="$(mktemp -d "${TMPDIR:-/tmp}/qxfunc-bench.XXXXXX")"
trap 'rm -rf "$out"' EXIT
# One core for both programs: the last one, unless QX_BENCH_CORE says.
core="${QX_BENCH_CORE:-$(($(nproc) - 1))}"
echo "== native, core $core"
taskset -c "$core" build/bench-native/qxfunc_bench >"$out/native.md"
echo "== QxFunc.dll under Wine, core $core"
dll="Z:$(pwd)/build/bench-win32/QxFunc.dll"
taskset -c "$core" scripts/wine-run build/bench-win32/qxfunc_bench.exe \
  "${dll//\//\\}" | tr -d '\r' >"$out/wine.md"

cpu="$(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //')"
/usr/bin/python3 - "$out/native.md" "$out/wine.md" "$cpu" \
  "$(date -u +%Y-%m-%d)" <<'PY'
import re, sys
native, wine, cpu, day = (open(sys.argv[1]).read(), open(sys.argv[2]).read(),
                          sys.argv[3], sys.argv[4])

def first_table(text):
    """(routine, parameters) -> the first table's cells, ns per bar."""
    rows = {}
    for line in text.split("\n\n")[0].splitlines()[2:]:
        cells = [c.strip() for c in line.strip("|").split("|")]
        rows[(cells[0], cells[1])] = [float(c.split()[0]) for c in cells[2:]]
    return rows, text.split("\n\n")[0].splitlines()[0]

n_rows, header = first_table(native)
w_rows, _ = first_table(wine)
lines = [header, "|---|---|" + "---|" * (header.count("|") - 3)]
for key, n in n_rows.items():
    if key[0].startswith("floor") or key not in w_rows:
        continue
    cells = " | ".join(f"{w / x:.2f}x" for w, x in zip(w_rows[key], n))
    lines.append(f"| {key[0]} | {key[1]} | {cells} |")
vrxg = max(w_rows[k][2] / n_rows[k][2] for k in n_rows if k[0] == "VRXG")
lines.append("")
lines.append(
    f"- VRXG in the DLL within 1.15x of native at 1,000,000 bars: "
    f"{'met' if vrxg <= 1.15 else 'NOT met'} (worst {vrxg:.2f}x)")
builds = "\n".join(lines)

results = f"""# Benchmark results

One run of `bash scripts/bench.sh` ({day}, {cpu}). The script builds the
presets `bench-native` and `bench-win32`, runs both programs on one core
(`taskset`), and writes this file; nothing else. Each cell is the time per
bar in ns, the fastest of seven rounds (other work on a shared machine only
ever adds time), and in brackets its ratio to the floor named beside it.
Every round times every case at every size once, one after another, each
for at least 20 ms of calls (one call where a call takes longer): a routine
and its floor, and a routine at two sizes, are timed seconds apart in every
round, so that the drift of a shared machine (its clock, the memory traffic
of other work) moves both sides of a ratio alike. Other builds share this
machine's cores and its memory, so figures move between runs by 10 % and
more, beyond the caches by 20 % and more: compare ratios within one run,
not times between runs.

The floors, each what its name says:

- copy: read one field of each 32-byte bar, write one float;
- four fields: read the four fields of each bar, write one float;
- packed division N: one double division per bar of the close by the close
  N bars earlier, two bars to an SSE2 division, written by hand over the
  same records (MTM's and VROC's bound), at the period of the routine it
  bounds: beyond the caches a read further back costs time of its own (at
  N = 26 and 250 the floor takes up to a third longer than at N = 10);
- five divisions: five dependent double divisions per bar, two bars to an
  SSE2 division (CYOVAR's and KSTVAR's four quotients and the final tenth);
- N additions: a window of N doubles summed afresh for every bar in eight
  independent chains of SSE2 additions (four in the 32-bit build): the
  adders' throughput, the bound of the windows that are formed afresh;
- EMA chain: y[i] = (2x[i] + 25y[i-1]) / 27 in double, rounded to float at
  each step; DMA chain: y[i] = 0.3x[i] + 0.7y[i-1] likewise;
- at 1,000,000 bars and more the bars (32 MB and more) no longer fit in the
  caches, and the copy and four-field floors are the memory floor.

Bars are a random walk of two-decimal closes with whole-number volumes; at
1,000 bars every call takes another slice of the first 100,000 bars. "Mixed
volumes" are the same bars with volumes from 0.001 to 10^7, where the volume
ratio's sums cannot be carried exactly. The second table of each build
compares the module with the straightforward loops kept in
`tests/reference/` (straightforward ns / module ns = speed-up); they are not
timed at 10,000,000 bars, where the slowest takes seconds a call.

Both builds take the wide path (AVX2 and FMA) where it exists (MTM's,
VROC's, CYOVAR's and KSTVAR's divisions, four positions to a division;
DMKI's single-precision tiles, VR's afresh sums, VOLXG's windows and VRXG's
averages, once a call's windows need a thousand additions or more) on a
processor that has it, as this one does; the SSE2 path is what every other
routine runs. Each of those kernels is written once over the lanes of
`indicators/lanes/` and compiled for both paths. The processor is asked
once a process whether it has the wide path, and the answer kept: under
this machine's hypervisor the two CPUID queries trap and take about 8 us,
the time MTM takes over 13,000 bars.

What bounds the figures, and so where a target can fall short:

- MTM and VROC are bound by their one division per bar: within the caches
  by the divider, where a wide division takes four positions in the time
  an SSE2 one takes two, so they run below the SSE2 floor (the rest is
  gathering a field from 32-byte records, one load and shuffle a bar);
  beyond the caches by memory, as the floor of their period is, within
  about 1.1x of it as the memory traffic of other work allows.
- CYOVAR and KSTVAR make five dependent divisions a position, four
  positions to a wide division: within the caches about 0.6x the SSE2
  five-divisions floor and three times as fast as the straightforward
  loop; beyond them bound by memory (five closes a position, four of them
  from up to 60 bars back), about twice as fast as the straightforward
  loop, which is bound by the same memory.
- VR's carried path classifies every bar twice (as it enters and as it
  leaves its window), checks the exactness condition on every volume and
  carries three running sums in double precision, a few dozen vector
  operations a bar against the four-field floor's four loads and three
  additions.
  Sampled with perf at N = 26 and 100,000 bars, a quarter of VR's time is
  the exactness check (about twenty integer operations for every four
  volumes, SSE2 having no 32-bit minimum), the rest the classification
  and the running sums; the wide path would shorten both, but their
  prefix sums across lanes and the check would have to be written for
  eight lanes first.
- The windows formed afresh at N = 250 are bound by their additions and by
  the loads that feed them, each at a window offset of its own (so most of
  them are unaligned and some cross a cache line): the N-additions floor
  does the same, once per bar where VR does it three times. VOLXG at
  N = 250 makes 250 single-precision additions a bar, eight to an AVX2
  register, each fed by an unaligned load of its own (nearly half of them
  across a cache line): some 31 loads and additions a bar against the
  four-field floor's four loads and three additions, which keeps it above
  8x that floor within the caches; beyond them the floor is memory.
- DMKI at N = 250 makes, for each position and earlier bar, two
  differences, two maxima and two additions; its sums are chains of
  dependent additions, four in flight in the 64-bit build and two in the
  32-bit one (eight registers hold the sums and the bars' own prices), so
  the 32-bit figure is bound by the adders' latency; both sums together
  there, the own prices read from the stack, measured no faster.
- At 1,000 bars a call's fixed cost (the checks, the floating-point state
  kept for the caller, under Wine the call into the DLL) shows in the
  routines that do little per bar: DDEXG and the DMA copy do a fraction of
  a nanosecond of work a bar.
- Cost per bar across sizes: at 1,000 bars with N = 250 a quarter of the
  bars have no window and cost next to nothing, so the windowed routines'
  cost per bar there is about three quarters of that at 100,000 bars (the
  1.3x check counts this too); from 1,000,000 to 10,000,000 bars both
  sizes are beyond the caches and move with the memory traffic of other
  work.
- The 32-bit build has eight vector registers against sixteen: fewer
  chains of additions in flight and more values kept on the stack.
  VRXG under Wine pays this on its volume ratios (VR's own ratio to
  native) and on the averages and crossings after them.

## Native (Linux x86_64, g++)

{native.strip()}

## QxFunc.dll under Wine (32-bit)

{wine.strip()}

## The DLL under Wine against the native build (ns / ns)

{builds}
"""
open("bench/RESULTS.md", "w").write(results)
PY
# The live stream's section, after the tables above.
taskset -c "$core" build/bench-native/qxstream_bench \
  "$(date -u +%Y-%m-%d), $cpu" >>bench/RESULTS.md
# And the same stream called from Python.
scripts/python-env.sh >/dev/null
echo >>bench/RESULTS.md
taskset -c "$core" .venv/bin/python bench/stream_python.py \
  "$(date -u +%Y-%m-%d), $cpu, one core by \`taskset\`" >>bench/RESULTS.md
echo "bench/RESULTS.md rewritten"
