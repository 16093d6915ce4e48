#!/usr/bin/env bash
# Builds the benchmarks through the presets bench-native and bench-win32,
# runs them on one pinned core, natively and against the bench-win32
# build's QxFunc.dll under Wine, and rewrites bench/RESULTS.md with the
# tables of this one run; the front ends' sections, which
# bench/run_front_ends.sh writes, are kept as they are. Not a test: it
# takes several minutes, and its figures depend on the machine and on what
# else runs on it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

for preset in bench-native bench-win32; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
done

out="$(mktemp -d "${TMPDIR:-/tmp}/qxfunc-bench.XXXXXX")"
trap 'rm -rf "$out"' EXIT
# The front ends' sections, from their heading to the end of the file.
sed -n '/^## Front ends/,$p' bench/RESULTS.md >"$out/front_ends.md" 2>/dev/null || true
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
DMKI's single-precision blocks, VR's afresh sums, VOLXG's windows and VRXG's
averages, each once a call's windows need a few thousand additions) on a
processor that has it, as this one does; the SSE2 path is what every other
routine runs. Each of those kernels is written once over the lanes of
`indicators/lanes/` and compiled for both paths. Whether the processor has
it is read from what the compiler's runtime library learnt once at load:
asking CPUID at each call traps to the hypervisor on this machine (8.5 us
for the two queries, more than a whole call at 1,000 bars).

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
- VR's carried path classifies each bar once, into its share of the up,
  down and unchanged volume (doubles, a chunk of 256 bars at a time), and
  turns the shares into running sums from bar 1 on: a window is the
  difference of two running sums N bars apart, so a bar is never
  classified again as it leaves. The exactness condition is settled for a
  whole chunk by one test of four volumes at a time (each a whole number
  from 0 to below 2^22, told by its truncation to an integer); only a
  chunk that fails it (fractions, negative or large volumes) takes the
  closer look at each volume's lowest unit. What is left is about thirty
  vector instructions a bar (the gather of closes and volumes, three
  compares and widenings, the running sums, the ratios) and one double
  division a bar. The division is not what bounds it: with a
  multiplication in its place (timed once, not kept) VR took the same
  1.60 ns a bar at 100,000 bars, so four positions to a wide division
  would not help either. VR stays near 3x the four-field floor within the
  caches: about 1.7 to 1.9 ns a bar against 0.57 to 0.64 in
  the quietest runs here (2.8 to 3.0x), more in busy ones. The carried
  sums have no wide path: a call of 1,000 bars costs less than asking the
  processor for it under a hypervisor.
- The windows formed afresh at N = 250 are bound by their additions: the
  N-additions floor makes them once per bar where VR makes them three
  times. Measured on this machine (one core, about 3.6 GHz from a chain
  of dependent integer additions): two 256-bit additions a cycle at best
  (1.9 with eight independent chains), and a 256-bit load across a cache
  line halves the rate at which additions fed from memory issue (1.0 a
  cycle against 1.9). VOLXG and DMKI therefore run the chains of a group
  of four registers in step, each lagging the one before by a register's
  width of offsets, so that one load feeds four additions.
- VOLXG at N = 250 makes 250 single-precision additions a bar in a fixed
  order, eight bars to an AVX2 register: 31.25 additions, 15.6 cycles or
  4.3 ns a bar at two a cycle. The four-field floor has measured 0.58 to
  0.99 ns a bar in runs on this machine (it waits on memory, which the
  other work here shares), so the additions alone are 4.4 to 7.5x of it.
  On top of them come the copy of the volumes from the records into the
  tile (each volume twice, once for each chunk whose windows reach it), a
  division a bar for the threshold and the turns at either end of a pass
  where not all four chains of a group run (48 of 274). Against the
  fastest floor (timed alone: 7.2x at 1,000 bars, 9.7x at 100,000), 8x at
  100,000 bars would need fewer additions than eight lanes allow.
- DMKI at N = 250 makes, for each position and earlier bar and each of
  its two sums, a difference (a fused operation on the multiply units),
  its larger with +0.0 (an integer maximum on the bits, which runs beside
  the adders) and an addition: six vector operations for eight lanes of
  both sums, on four pipes 1.5 cycles at best, 46.7 cycles or 13 ns a bar
  for the 249 earlier bars, 13 to 22x the four-field floor (0.58 to
  0.99 ns) before anything else. The loop measures 7.3 cycles for its 24
  operations a turn of 32 positions, 16 ns a bar by itself at 100,000
  bars. On top come the copy and check of the prices (a block runs in
  single precision only where the prices it reads lie within a factor 2;
  in the benchmark's first 100,000 bars 11 of 3,118 blocks of 32
  positions do not, and run in double precision, about ten times slower)
  and the final ratio in double precision. Against the fastest floor
  (timed alone: 27x at 1,000 bars, 35x at 100,000) 25x lies below the
  bound of the loop itself. The 32-bit build makes one sum after the
  other, four chains in its eight registers, and is a third to a half
  slower than the native one.
- At 1,000 bars a call's fixed cost (the checks, the floating-point state
  kept for the caller, under Wine the call into the DLL) shows in the
  routines that do little per bar: DDEXG and the DMA copy do a fraction of
  a nanosecond of work a bar.
- Cost per bar across sizes: at 1,000 bars with N = 250 a quarter of the
  bars have no window and cost next to nothing, so the windowed routines'
  cost per bar there is about three quarters of that at 100,000 bars (the
  1.3x check counts this too); from 1,000,000 to 10,000,000 bars both
  sizes are beyond the caches and move with the memory traffic of other
  work. VOLXG at N = 10 does about 0.85 ns of work a bar, so the fixed
  cost of its call (about 0.3 us: the checks, the floating-point state,
  the set-up of its chunk of windows) is a third more per bar at 1,000
  bars than at 100,000, 1.3 to 1.4x in these runs; its kernel's buffers
  left unzeroed measured the same, so that set-up is not what costs.
- The 32-bit build has eight vector registers against sixteen: fewer
  chains of additions in flight and more values kept on the stack.
  VRXG under Wine pays this on its volume ratios (the three running sums
  beside the windows do not all stay in registers, and the gather of
  closes and volumes spills; formed in a pass of their own, or stored kind
  by kind, they measured 5 to 10 % slower, not faster) and on the
  averages, whose chains (six in the 32-bit build, eight in the 64-bit
  one) take each addend straight from memory. At M = 125 the averages are
  bound by those loads, one unaligned load (often across a cache line)
  for every eight additions, in both builds. VR's own export under Wine
  at N = 10 and 26 took up to twice VRXG's time for the same bars in the
  full runs here, while runs of VR alone gave 2.1 to 2.4 ns a bar at
  100,000 bars (about 1.2x native); what makes the difference between
  the two orders of running is not found yet. Sampled with perf in the
  DLL, about three quarters of VRXG's time is the volume-ratio series it
  shares with VR (the classification into shares, which runs out of the
  eight registers and spills two of its six converted pairs every four
  bars, and the running sums), a fifth its averages and crossings.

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
if [[ -s "$out/front_ends.md" ]]; then
  echo >>bench/RESULTS.md
  cat "$out/front_ends.md" >>bench/RESULTS.md
fi
echo "bench/RESULTS.md rewritten"
