#!/usr/bin/env python3
"""What each front end costs over the routine itself: the Python functions,
qxfunc.call() with its written positions, qxcalc's compute phase and the
page's module, each beside the export called directly over the same bars
laid out once as the host's records, timed in the same process and run;
pandas' own arithmetic for the same indicator beside the Python figures;
the peak memory of one call at 10,000,000 bars; and the parallel
efficiency of qxcalc --jobs and qxfunc.by_symbol over 1,000 symbols of
10,000 bars. A benchmark, not a test: bench/run_front_ends.sh builds what
it needs, runs it and rewrites the front-end sections of bench/RESULTS.md.

    .venv/bin/python bench/front_ends.py [--repeats 5] [--write bench/RESULTS.md]
"""
import argparse
import datetime
import os
import pathlib
import resource
import subprocess
import sys
import time

import numpy as np
import pandas as pd

import qxfunc
from many_symbols import bench_file
from qxfunc import _core

REPO = pathlib.Path(__file__).resolve().parents[1]
QXCALC = REPO / "build" / "native" / "qxcalc"
QXCALC_BENCH = REPO / "build" / "bench-native" / "qxfront_bench"
MACHINE_BENCH = REPO / "build" / "bench-native" / "qxmachine_bench"
PAGE_BENCH = REPO / "bench" / "front_ends_page.mjs"
SIZES = (1000, 100_000, 1_000_000, 10_000_000)
BAR_CALLS = 20_000_000  # bars a batch covers: calls = this / bars
SECTION = "## Front ends"
PARALLEL_WORDS = ["MTM 10", "VR 26", "EMA --series close 12", "VOLXG 5 0 2"]


def random_walk(count):
    rng = np.random.default_rng(2016)
    close = np.maximum(1.0, np.round(np.cumsum(rng.normal(0, 0.5, count)) + 1000, 2))
    close = close.astype(np.float32)
    return {"high": close + np.float32(1), "low": close - np.float32(1), "close": close,
            "volume": rng.integers(1, 10**6, count).astype(np.float32)}


def pandas_mtm(close, n):
    before = close.shift(n)
    return (100 * close / before).where(before > 0)


def pandas_ema(close, n):
    return close.ewm(span=n, adjust=False).mean()


def pandas_vr(close, volume, n):
    change = close.diff()
    rising = volume.where(change > 0, 0.0).rolling(n).sum()
    falling = volume.where(change < 0, 0.0).rolling(n).sum()
    even = volume.where(change == 0, 0.0).rolling(n).sum()
    return ((even / 2 + rising) * 100 / (even / 2 + falling)).where(falling != 0, 0.0)


# (words, indicator, fields read, numbers, the function, pandas' peer)
CASES = [
    ("MTM 10", "MTM", ("close",), (10,),
     lambda d: qxfunc.mtm(d["close"], 10), lambda p: pandas_mtm(p["close"], 10)),
    ("EMA 12", "EMA", ("close",), (12,),
     lambda d: qxfunc.ema(d["close"], 12), lambda p: pandas_ema(p["close"], 12)),
    ("VR 26", "VR", ("close", "volume"), (26,),
     lambda d: qxfunc.vr(d["close"], d["volume"], 26),
     lambda p: pandas_vr(p["close"], p["volume"], 26)),
]


def call_of(name, fields, numbers, data):
    bars = {f: data[f] for f in fields}
    params = [data["close"], *numbers] if name == "EMA" else list(numbers)

    def call_and_positions():
        answer = qxfunc.call(name, bars, params)
        return answer.written_range, answer.gaps
    return call_and_positions


def routine_batch(name, numbers, data):
    indicator = qxfunc.INDICATORS[name]
    columns = [data[f] if f in indicator.inputs else None
               for f in ("high", "low", "close", "volume")]
    params = tuple(float(x) for x in numbers)
    if indicator.parameters[0].series:
        params = (data["close"], *params)
    count = len(data["close"])
    return lambda calls: _core.time_routine(indicator.index, count, *columns, params, calls)


def batch(function):
    def run(calls):
        begin = time.perf_counter()
        for _ in range(calls):
            function()
        return time.perf_counter() - begin
    return run


def fastest_per_bar(runs, calls, count, repeats, batch_seconds=0.05):
    """Each run's fastest batch in ns per bar, the runs taking turns so that
    a busy spell of the machine falls on all of them. A batch is `calls`
    calls, or as many as take about `batch_seconds` for a slower run."""
    sizes = [max(1, min(calls, int(batch_seconds / max(run(1), 1e-9)))) for run in runs]
    best = [float("inf")] * len(runs)
    for _ in range(repeats):
        for k, run in enumerate(runs):
            best[k] = min(best[k], run(sizes[k]) / sizes[k])
    return [b * 1e9 / count for b in best]


def python_rows(repeats):
    rows = []
    for count in SIZES:
        data = random_walk(count)
        frame = pd.DataFrame({f: data[f].astype(np.float64) for f in data})
        calls = max(1, BAR_CALLS // count)
        for words, name, fields, numbers, function, peer in CASES:
            runs = [routine_batch(name, numbers, data),
                    batch(lambda: function(data)),
                    batch(call_of(name, fields, numbers, data)),
                    batch(lambda: peer(frame))]
            times = fastest_per_bar(runs, calls, count, repeats if count < 10**7 else 3)
            rows.append((words, count, *times))
            print(f"python {words} {count}: " + " ".join(f"{t:.2f}" for t in times),
                  file=sys.stderr)
    return rows


def tab_lines(command):
    """The tab-separated fields of each line that `command` prints."""
    return [line.split("\t") for line in subprocess.run(
        command, capture_output=True, text=True, check=True).stdout.splitlines()]


def tool_rows(command):
    return [(words, int(count), float(routine), float(front))
            for words, count, routine, front in tab_lines(command)]


PEAK_PROBE = """
import sys
import numpy as np
import qxfunc

def peak_kilobytes():
    with open("/proc/self/status") as status:
        return next(int(l.split()[1]) for l in status if l.startswith("VmHWM:"))

count = 10_000_000
close = np.round(np.cumsum(np.random.default_rng(1).normal(0, 0.5, count)) + 1000, 2)
data = {"close": close.astype(np.float32),
        "volume": np.random.default_rng(2).integers(1, 10**6, count).astype(np.float32)}
del close
run = {"function": lambda: qxfunc.vr(data["close"], data["volume"], 26),
       "call": lambda: qxfunc.call("VR", data, [26])}[sys.argv[1]]
run()  # the code and the allocator's first blocks
with open("/proc/self/clear_refs", "w") as refs:
    refs.write("5")  # the peak from here on
before = peak_kilobytes()
kept = run()
print(before, peak_kilobytes())
"""


def peak_rows():
    """The peak resident memory of a VR 26 call at 10,000,000 bars, in a
    fresh process whose inputs are already in memory: (front end, MB the
    peak lies above what the process held before the call, MB of the
    arrays the call returns)."""
    rows = []
    for kind, returned in (("function", 4), ("call", 4)):
        out = subprocess.run([sys.executable, "-c", PEAK_PROBE, kind], capture_output=True,
                             text=True, check=True).stdout.split()
        added = (int(out[1]) - int(out[0])) / 1024
        rows.append((kind, added, returned * 10_000_000 / 2**20))
    return rows


def cpu_seconds(who):
    usage = resource.getrusage(who)
    return usage.ru_utime + usage.ru_stime


def parallel_rows(repeats, symbols=1000, bars=10_000, threads=8):
    """(path, threads, seconds, CPU seconds) for one and for `threads`
    threads, qxcalc's whole run (reading, cutting, computing, writing to
    /dev/null) and by_symbol over a DataFrame read beforehand: the fastest
    run of each, with the CPU time that run took; then the machine's own
    jobs (see machine_round), the fastest of their runs, one a round."""
    path = bench_file(symbols, bars)
    words = [w for text in PARALLEL_WORDS for w in text.split()]

    def qxcalc_run(jobs):
        cpu = cpu_seconds(resource.RUSAGE_CHILDREN)
        begin = time.perf_counter()
        subprocess.run([str(QXCALC), str(path), "--jobs", str(jobs), *words],
                       stdout=subprocess.DEVNULL, check=True)
        return time.perf_counter() - begin, cpu_seconds(resource.RUSAGE_CHILDREN) - cpu

    def by_symbol_run(frame, jobs):
        cpu = cpu_seconds(resource.RUSAGE_SELF)
        begin = time.perf_counter()
        qxfunc.by_symbol(frame, *PARALLEL_WORDS, threads=jobs)
        return time.perf_counter() - begin, cpu_seconds(resource.RUSAGE_SELF) - cpu

    best = {}
    machine = {}

    def fastest(name, run):
        # The machine's own jobs take their turn in every round, so that
        # they meet what the cores meet then.
        for _ in range(repeats):
            for jobs in (1, threads):
                best[(name, jobs)] = min(best.get((name, jobs), (float("inf"), 0.0)), run(jobs))
            for job, one, many in machine_round(symbols, bars, threads):
                was = machine.get(job, (float("inf"), float("inf")))
                machine[job] = (min(was[0], one), min(was[1], many))

    # Each path on its own: qxcalc's runs churn the page cache, which slows
    # the first touch of by_symbol's result if they take turns.
    fastest("qxcalc --jobs", qxcalc_run)
    frame = pd.read_csv(path)
    fastest("qxfunc.by_symbol", lambda jobs: by_symbol_run(frame, jobs))
    rows = [(name, jobs, seconds, cpu) for (name, jobs), (seconds, cpu) in best.items()]
    machine_rows = [(job, one, many) for job, (one, many) in machine.items()]
    return rows, machine_rows, symbols, bars, threads


def machine_round(symbols, bars, threads):
    """One round of what the machine gives on `threads` threads: a job of
    registers only, and a job that moves by_symbol's bytes and does nothing
    else (its symbol pointers; close and volume, 8 bytes a bar each, as
    read_csv gives them; one float32 result a job into a fresh array).
    (job, seconds on 1 thread, seconds on `threads`)."""
    command = [str(MACHINE_BENCH), str(symbols), str(bars), str(threads), "1", "2",
               str(len(PARALLEL_WORDS))]
    return [(name, float(one), float(many)) for name, one, many in tab_lines(command)]


def cell(front, routine):
    return f"{front:.2f} ({front / routine:.2f}x)"


def bars_label(count):
    return f"{count:,} bars"


def front_table(rows, title, front_name, note):
    """One front end's table: per-bar ns of the front end with its ratio to
    the routine, and the routine's own time."""
    by_case = {}
    for words, count, routine, front, *rest in rows:
        by_case.setdefault(words, {})[count] = (routine, front, *rest)
    header = "| Indicator | | " + " | ".join(bars_label(c) for c in SIZES) + " |"
    lines = [f"### {title}", "", note, "", header, "|---|---|" + "---|" * len(SIZES)]
    for words, cells in by_case.items():
        lines.append(f"| {words} | routine | " +
                     " | ".join(f"{cells[c][0]:.2f}" for c in SIZES) + " |")
        lines.append(f"| {words} | {front_name} | " +
                     " | ".join(cell(cells[c][1], cells[c][0]) for c in SIZES) + " |")
    return lines


def verdicts(name, rows):
    """Whether the front end is within 1.2x of the routine at 100,000 and
    10,000,000 bars, and adds no more at 10,000,000 bars than at 100,000."""
    worst = max(front / routine for _, count, routine, front, *_ in rows
                if count in (100_000, 10_000_000))
    ratio = {(w, c): f / r for w, c, r, f, *_ in rows}
    growing = [w for w, c in ratio if c == 10_000_000 and ratio[(w, c)] > ratio[(w, 100_000)] * 1.05]
    met = "met" if worst <= 1.2 else "NOT met"
    grow = "met" if not growing else "NOT met (" + ", ".join(growing) + ")"
    return [f"- {name} within 1.2x of the routine at 100,000 and 10,000,000 bars: "
            f"{met} (worst {worst:.2f}x)",
            f"- {name}: ratio at 10,000,000 bars no worse than at 100,000: {grow}"]


def sections(python, qxcalc, page, peaks, parallel, day, cpu):
    lines = [f"{SECTION}: ns per bar against the routine itself", "",
             f"One run of `bash bench/run_front_ends.sh` ({day}, {cpu}). Each cell is",
             "the time per bar in ns, the fastest of a few batches, and in brackets its",
             "ratio to the export called directly over the same bars laid out once as",
             "the host's records, timed in the same process in turns with it (the",
             "\"routine\" rows). The machine is shared with other builds: figures move",
             "by 10 % and more between runs, so compare ratios within this run. Bars are",
             "a random walk of two-decimal closes with whole-number volumes; EMA smooths",
             "the closes.", ""]
    pandas_cells = {}
    python_rows_ = []
    call_rows = []
    for words, count, routine, function, called, peer in python:
        python_rows_.append((words, count, routine, function))
        call_rows.append((words, count, routine, called))
        pandas_cells[(words, count)] = (routine, function, peer)
    lines += front_table(python_rows_, "Python: the functions (qxfunc.mtm, qxfunc.ema, qxfunc.vr)",
                         "qxfunc function",
                         "On contiguous float32 numpy arrays; the result comes back as a new "
                         "array.")
    lines += [""]
    lines += front_table(call_rows, "Python: qxfunc.call() with its written positions",
                         "qxfunc.call",
                         "The same arrays as a mapping of fields; the result and the positions "
                         "written, read as the answer's written_range and gaps (from the "
                         "indicator's rule, with one call of the routine); the mask `written` is "
                         "not made, as call() makes it only when it is read.")
    lines += ["", "### pandas' own arithmetic for the same indicator", "",
              "MTM as `100 * close / close.shift(10)`, EMA as `close.ewm(span=12, "
              "adjust=False).mean()`, VR as three `rolling(26).sum()` of the volumes on",
              "rising, falling and even closes; on float64 Series of the same bars (what "
              "`read_csv` gives). In brackets: pandas' time over the qxfunc function's.", "",
              "| Indicator | " + " | ".join(bars_label(c) for c in SIZES) + " |",
              "|---|" + "---|" * len(SIZES)]
    for words in dict.fromkeys(w for w, _ in pandas_cells):
        lines.append(f"| {words} | " + " | ".join(
            f"{pandas_cells[(words, c)][2]:.2f} ({pandas_cells[(words, c)][2] / pandas_cells[(words, c)][1]:.1f}x)"
            for c in SIZES) + " |")
    lines += [""]
    lines += front_table(qxcalc, "qxcalc: the compute phase", "qxcalc run_jobs",
                         "`qxcalc::run_jobs` over bars already read (no text read or written): "
                         "the values and the written positions of one job, as qxcalc makes "
                         "them before it writes its output; `build/bench-native/qxfront_bench`.")
    lines += [""]
    lines += front_table(page, "The page's module without drawing", "qx.compute",
                         "Each computation as the page's worker makes it (web/src/computing.js), "
                         "under Node: the label, `qx.compute()` of web/src/qxfunc.js over bars "
                         "prepared once, the values copied out of the module into the buffers "
                         "of the results before last (which the page hands back to the worker "
                         "once it shows newer ones), the written positions as their range; the "
                         "routine is the export inside the same WebAssembly module (so both rows "
                         "are WebAssembly's times, not native ones). The first computation over "
                         "a file has no buffers to reuse, and copies into fresh memory.")
    lines += ["", "### Peak memory of one call at 10,000,000 bars", "",
              "VR 26 in a fresh Python process whose float32 close and volume columns "
              "(80 MB) are already in memory: what the peak resident size grows by during "
              "the call, against the arrays the call returns.", "",
              "| Call | Peak grows by | Arrays returned |", "|---|---|---|"]
    for kind, added, returned in peaks:
        lines.append(f"| qxfunc {kind} | {added:.0f} MB | {returned:.0f} MB |")
    rows, machine, symbols, bars, threads = parallel
    times = {(name, jobs): seconds for name, jobs, seconds, _ in rows}
    cpu = {(name, jobs): spent for name, jobs, _, spent in rows}
    lines += ["", f"### Parallel efficiency: {symbols:,} symbols of {bars:,} bars", "",
              f"{', '.join(PARALLEL_WORDS)}; the fastest of the runs each; efficiency = "
              f"time on 1 thread / ({threads} x time on {threads}). qxcalc's run is the "
              "whole command (reading the long-format file, cutting it by symbol, "
              "computing, writing to /dev/null); by_symbol's is the call on a DataFrame "
              "read beforehand. Other helpers' builds share the cores, which lowers the "
              "efficiency measured here whenever fewer than eight are free; the CPU "
              "time of the same runs (user and system) shows how much more work the "
              "threads did than one thread, apart from waiting for a core.", "",
              f"| Path | 1 thread | {threads} threads | Speed-up | Efficiency "
              f"| CPU time, 1 thread | CPU time, {threads} threads |",
              "|---|---|---|---|---|---|---|"]
    for name in dict.fromkeys(n for n, _, _, _ in rows):
        one, many = times[(name, 1)], times[(name, threads)]
        lines.append(f"| {name} | {one:.3f} s | {many:.3f} s | {one / many:.2f}x | "
                     f"{one / many / threads:.2f} | {cpu[(name, 1)]:.3f} s | "
                     f"{cpu[(name, threads)]:.3f} s |")
    lines += ["", "What the machine itself gives on the same threads, each job run once in "
              "every round of both paths above, the fastest of those runs "
              "(bench/bench_machine.cpp; its items are the symbols):", "",
              f"| Job | 1 thread | {threads} threads | Efficiency |", "|---|---|---|---|"]
    described = {"compute": "registers only, no memory",
                 "traffic": "by_symbol's bytes and nothing else (symbol pointers, close and "
                            "volume read, a result a job written into a fresh array)"}
    for name, one, many in machine:
        lines.append(f"| {described.get(name, name)} | {one:.3f} s | {many:.3f} s | "
                     f"{one / many / threads:.2f} |")
    traffic = {name: many for name, _, many in machine}.get("traffic")
    if traffic and ("qxfunc.by_symbol", 1) in times:
        lines += ["", f"by_symbol on {threads} threads takes "
                  f"{times[('qxfunc.by_symbol', threads)] / traffic:.2f}x the time that "
                  f"moving its bytes alone takes; at that floor its efficiency could be at "
                  f"most {times[('qxfunc.by_symbol', 1)] / traffic / threads:.2f}."]
    lines += [""]
    lines += verdicts("qxfunc functions", python_rows_)
    lines += verdicts("qxfunc.call", call_rows)
    lines += verdicts("qxcalc's compute phase", qxcalc)
    lines += verdicts("the page's module", page)
    # EMA is its serial chain in both: equal within the noise there.
    slower = [f"{w} at {c:,}" for (w, c), (r, f, p) in pandas_cells.items()
              if c >= 100_000 and f > p * (1.1 if w.startswith("EMA") else 1.0)]
    lines.append("- qxfunc functions no slower than pandas at 100,000 bars and more "
                 "(EMA, a serial chain in both, within 10 %): " +
                 ("met" if not slower else "NOT met (" + ", ".join(slower) + ")"))
    for name in dict.fromkeys(n for n, _, _, _ in rows):
        efficiency = times[(name, 1)] / times[(name, threads)] / threads
        lines.append(f"- {name} parallel efficiency at least 0.8 on {threads} threads: "
                     f"{'met' if efficiency >= 0.8 else 'NOT met'} ({efficiency:.2f})")
    lines += ["", BOUNDS]
    return "\n".join(lines) + "\n"


BOUNDS = """What bounds the figures that are above their targets:

- The written positions come from each indicator's rule with one call of
  the routine. `qxfunc.call()` hands them back as a range and the gaps in
  it (MTM and VROC, where the field that decides them is not above 0;
  every other rule writes its whole range), listed in the pass that puts
  the sentinel where the routine will not store, and makes the mask only
  when `written` is read. qxcalc and the page make no mask: they test the
  range and the gap field where they write a row or draw a value.
- `qxfunc.call()` for MTM at 100,000 bars (about 1.1x, as the function):
  MTM's routine takes about 60 us there, and what call() adds is the
  function's own fixed cost (the result array, the look-back query) and
  about half a microsecond more for the mapping of fields and the answer;
  a dict of float32 arrays with plain slots goes to the extension as it
  stands. Reading the mask as well costs 0.06 to 0.1 ns a bar more (a
  byte a bar, made from the range and the gaps).
- The page's worker must copy the values out of the module's memory, as
  the page's thread cannot read that memory: four bytes a bar, into the
  buffer of a result the page no longer shows (a fresh array would fault
  in each of its pages, 40 MB at 10,000,000 bars, which had cost MTM 2.2x
  there). Within the caches the copy is nearly free; beyond them it costs
  0.3 to 0.45 ns a bar, bound by memory, which EMA (about 7 ns a bar)
  shows as a ratio at 10,000,000 bars a few hundredths above its ratio at
  100,000, and MTM and VR not at all, as their routines over the host's
  32-byte records read more memory than the page's call over columns
  does. EMA's series, a column of the bars, is read where the module
  holds it, not copied in.
- At 1,000 bars the fixed cost of a call shows: the argument checks and
  the result array in Python (about 1 us for a function, 2 us for
  `call()` with its range), and the JavaScript around the module's call
  in the page.
- qxcalc --jobs: each worker reads the rows of the symbols it computes
  into memory it keeps from symbol to symbol (the thread that cuts the
  file hands out ranges of it, not their text), a symbol's output text
  gets its room once, and the index passes over a row that starts with its
  run's symbol without reading the field. One thread and eight came down
  alike, by about a tenth (in alternate runs, load 5 to 8: 4.4 to 4.9 s
  against 5.1 to 5.7 s on one thread, 0.71 to 0.80 s against 0.80 to 0.87
  s on eight; on a quiet machine 3.57 s and 0.70 s before, 3.38 s and 0.61
  s after, efficiency 0.64 and 0.69), so their ratio moved little. What
  bounds it is what the cores share: eight one-thread runs side by side,
  each pinned to a core, take 1.4 to 1.6 times the CPU time of one such
  run alone (3.6 s), as the eight threads of one run take 1.4 to 1.5 times
  one thread's, while a loop that stays in the first-level cache loses at
  most a sixth eight at a time. The size of a symbol matters little: in
  the same five rounds, the file of 1,000 symbols of 10,000 bars gave 0.69,
  the same bytes as 4,000 symbols of 2,500 bars (a symbol's text, bars and
  output rows then fit a core's 1 MB second-level cache) 0.69 as well, and
  250 symbols of 40,000 bars 0.66. The eight cores share the third-level
  cache and the memory with each other and with other work. What does not divide is small: the index of
  the file (about a twentieth of one thread's run, spread over the cores
  before the first symbol is computed) and the writing of the rows; the
  eight workers take the same share of the samples each (12 %, in perf),
  and every function of theirs slows alike. The machine's own jobs in the
  same rounds (the table above) show the ceiling: work in the registers
  alone, handed out as the symbols are, reaches about 0.85 to 0.9 on eight
  threads, not 1, and a synthetic job with qxcalc's text traffic per
  symbol (copying 531 KB in, scanning it, writing 549 KB out) 0.94; the
  machine's cores also change speed from minute to minute: one thread's
  run took 3.4 to 5.7 s within a quarter of an hour on a quiet machine,
  pinned to one core as well, which the fastest of five runs
  only partly evens out.
- qxfunc.by_symbol: the whole call takes 0.14 to 0.16 s on one thread and
  is bound there by the routines (EMA's serial chain alone is two fifths
  of it); on eight threads it is bound by memory: each call reads the
  80 MB of symbol pointers, the 160 MB of float64 and int64 columns, and
  writes the 160 MB result, which the kernel first zeroes (numpy backs it
  with huge pages, so its first touch faults a few hundred times, not
  40,000): 0.6 GB or more a call, against 20 to 30 GB/s that five to
  eight threads read on this machine.
  So every thread runs 15 to 25 % slower than one alone (the CPU time on
  eight threads is that much above one thread's), and what does not
  divide adds to it: finding where the symbol changes (2.5 to 3 ms on
  eight threads, bound by reading the pointers) and starting the threads
  twice (0.2 ms each time). Finding each symbol's rows on the worker
  threads as they compute them saved about 2 ms of 34 on five threads
  where each symbol is one object, but read_csv keeps one object a
  symbol per chunk of 131,072 rows it parses, and computing the symbols
  that span two chunks again cost more than it saved; streaming the
  results past the caches changed nothing measurable. The computing
  alone, into a result whose pages are already mapped and with no scan,
  reaches 0.97 on two threads, 0.88 on four and 0.79 on eight (111 ms on
  one thread, 17.6 ms on eight; its CPU time grows from 111 to 131 ms as
  the threads share the memory), so even without any serial part the
  call would stay near 0.7 to 0.75. The traffic job in the table above
  moves the call's bytes and computes nothing: on eight threads it takes
  15 to 35 ms (efficiency 0.4 to 0.56, as the memory allows from minute to
  minute), while the computing, at one thread's speed, would take 15 to
  17 ms on eight (117 to 134 ms / 8). The call is both at once, 1.1 to
  1.45 times the traffic alone, and the two overlap only in part. On a quiet machine
  eight threads take 0.022 to 0.026 s (efficiency 0.65 to 0.72); with
  other builds running, 0.039 to 0.041 s."""


def rewrite(results, text):
    """Replaces the front-end sections of RESULTS.md (from the first heading
    that starts with SECTION to the next level-two heading that does not),
    or appends them; every other section stays as it is."""
    old = results.read_text() if results.exists() else ""
    lines = old.splitlines(keepends=True)
    begin = next((k for k, l in enumerate(lines) if l.startswith(SECTION)), None)
    if begin is None:
        results.write_text(old.rstrip("\n") + "\n\n" + text)
        return
    end = next((k for k in range(begin + 1, len(lines))
                if lines[k].startswith("## ") and not lines[k].startswith(SECTION)), len(lines))
    tail = "".join(lines[end:])
    results.write_text("".join(lines[:begin]) + text + ("\n" + tail if tail else ""))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeats", type=int, default=5)
    parser.add_argument("--write", type=pathlib.Path)
    parser.add_argument("--parallel-repeats", type=int, default=5)
    args = parser.parse_args()
    python = python_rows(args.repeats)
    qxcalc = tool_rows([str(QXCALC_BENCH), str(args.repeats)])
    page = tool_rows(["node", str(PAGE_BENCH), str(args.repeats)])
    peaks = peak_rows()
    parallel = parallel_rows(args.parallel_repeats)
    cpu = next((l.split(":", 1)[1].strip() for l in open("/proc/cpuinfo")
                if l.startswith("model name")), "unknown processor")
    text = sections(python, qxcalc, page, peaks, parallel,
                    datetime.date.today().isoformat(), cpu)
    print(text)
    if args.write:
        rewrite(args.write, text)


if __name__ == "__main__":
    main()
