#!/usr/bin/env python3
"""A market screen: 5,000 symbols x 2,500 daily bars x MTM 10, VR 26, EMA 12
and VOLXG 5 0 2, through qxcalc's long format and through
qxfunc.by_symbol, on 1, 2, 4 and 8 cores (each run pinned to that many
cores) and on every core, against the same four indicators in plain pandas
(grouped rolling and ewm), and end to end on a Dask LocalCluster. A
benchmark, not a test: it prints a Markdown table of the fastest of a few
runs each. The machine may be shared: each run is pinned to the cores that
were least busy just before it.

    bash scripts/build.sh            # the native qxcalc and .venv
    .venv/bin/python bench/many_symbols.py [--symbols 5000] [--bars 2500]
"""
import argparse
import os
import pathlib
import resource
import subprocess
import sys
import time

import numpy as np
import pandas as pd

import qxfunc

REPO = pathlib.Path(__file__).resolve().parents[1]
QXCALC = REPO / "build" / "native" / "qxcalc"
WORDS = ["MTM 10", "VR 26", "EMA --series close 12", "VOLXG 5 0 2"]
CORE_COUNTS = (1, 2, 4, 8)


def bench_file(symbols, bars):
    path = REPO / "build" / "bench" / f"long-{symbols}x{bars}.csv"
    if not path.exists():
        path.parent.mkdir(parents=True, exist_ok=True)
        with open(path, "w") as out:
            subprocess.run([sys.executable, str(REPO / "bench" / "make_long_bars.py"),
                            "--symbols", str(symbols), "--bars", str(bars)],
                           stdout=out, check=True)
    return path


def fastest(run, repeats):
    return min(run() for _ in range(repeats))


def core_times():
    with open("/proc/stat") as f:
        return {int(line.split()[0][3:]): [int(x) for x in line.split()[1:]]
                for line in f if line.startswith("cpu") and line[3].isdigit()}


def quiet_cores(count):
    """The `count` cores of this process that were idle most over the last
    quarter of a second."""
    before = core_times()
    time.sleep(0.25)
    after = core_times()

    def idle(core):
        spent = [b - a for a, b in zip(before[core], after[core])]
        return spent[3] / max(1, sum(spent))

    return sorted(sorted(ALL_CORES, key=idle, reverse=True)[:count])


def qxcalc_run(path, cores, jobs):
    """Seconds and peak resident kilobytes of one qxcalc run, output to
    /dev/null."""
    words = [w for text in WORDS for w in text.split()]
    pin = ["taskset", "-c", ",".join(map(str, quiet_cores(cores)))] if cores else []
    jobs_option = ["--jobs", str(jobs)] if jobs else []
    command = ["/usr/bin/time", "-f", "%e %M", *pin, str(QXCALC), str(path),
               *jobs_option, *words]
    result = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                            text=True, check=True)
    seconds, kilobytes = result.stderr.split()[-2:]
    return float(seconds), int(kilobytes)


def pinned(cores):
    """Runs the rest of this process on `cores` quiet cores (or all)."""
    os.sched_setaffinity(0, quiet_cores(cores) if cores else ALL_CORES)


def timed(function):
    begin = time.perf_counter()
    function()
    return time.perf_counter() - begin


def pandas_peer(frame):
    """The four indicators as a pandas user writes them: grouped shift,
    rolling and ewm, in float64."""
    grouped = frame.groupby("symbol", sort=False)
    close, volume = frame["close"], frame["volume"]
    before = grouped["close"].shift(10)
    mtm = (100 * close / before).where(before > 0)
    change = close - grouped["close"].shift(1)
    rising = volume.where(change > 0, 0.0).where(change.notna())
    falling = volume.where(change < 0, 0.0).where(change.notna())
    even = volume.where(change == 0, 0.0).where(change.notna())
    sums = pd.DataFrame({"u": rising, "d": falling, "e": even, "symbol": frame["symbol"]})
    window = sums.groupby("symbol", sort=False)[["u", "d", "e"]].rolling(26).sum()
    window = window.reset_index(level=0, drop=True).sort_index()
    vr = ((window.e / 2 + window.u) * 100 / (window.e / 2 + window.d)).where(window.d != 0, 0.0)
    ema = grouped["close"].ewm(span=12, adjust=False).mean().reset_index(level=0, drop=True)
    average = grouped["volume"].rolling(5).mean().reset_index(level=0, drop=True)
    volxg = (volume > 2 * average).astype(np.float64).where(average.notna())
    return pd.DataFrame({"MTM": mtm, "VR": vr, "EMA": ema, "VOLXG": volxg})


def dask_screen(path, workers):
    """The README's Dask example end to end (reading the CSV, moving each
    symbol into one partition, the indicators), as it reports its time."""
    result = subprocess.run([sys.executable, str(REPO / "python" / "examples" / "dask_screen.py"),
                             str(path), "--workers", str(workers)],
                            capture_output=True, text=True, check=True)
    return float(result.stdout.split(" in ")[1].split(" s")[0])


ALL_CORES = sorted(os.sched_getaffinity(0))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--symbols", type=int, default=5000)
    parser.add_argument("--bars", type=int, default=2500)
    parser.add_argument("--repeats", type=int, default=3)
    args = parser.parse_args()
    path = bench_file(args.symbols, args.bars)
    rows = args.symbols * args.bars
    size = path.stat().st_size
    print(f"{args.symbols} symbols x {args.bars} bars = {rows:,} rows, {size / 1e6:.0f} MB of "
          f"CSV; {len(ALL_CORES)} cores; fastest of {args.repeats} runs\n")

    table = []
    one = None
    for cores in CORE_COUNTS + (0,):
        seconds, kilobytes = min(qxcalc_run(path, cores, cores) for _ in range(args.repeats))
        one = one or seconds
        table.append(("qxcalc", cores or len(ALL_CORES), seconds, one, kilobytes))

    begin = time.perf_counter()
    frame = pd.read_csv(path)
    loading = time.perf_counter() - begin
    frame_bytes = frame.memory_usage(deep=True).sum()
    one = None
    for cores in CORE_COUNTS + (0,):
        threads = cores or len(ALL_CORES)
        seconds = fastest(lambda: pinned(cores) or timed(
            lambda: qxfunc.by_symbol(frame, *WORDS, threads=threads)), args.repeats)
        one = one or seconds
        table.append(("qxfunc.by_symbol", threads, seconds, one, None))
    pinned(0)
    peer = fastest(lambda: timed(lambda: pandas_peer(frame)), args.repeats)
    table.append(("plain pandas (one core)", 1, peer, None, None))
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    del frame
    for workers in (8,):
        seconds = fastest(lambda: dask_screen(path, workers), 1)
        table.append((f"Dask LocalCluster, {workers} worker processes: read, "
                      "shuffle by symbol, compute", workers, seconds, None, None))

    print("| Path | Cores | Time | Rows per second | Parallel efficiency | Peak memory |")
    print("|---|---|---|---|---|---|")
    for path_name, cores, seconds, single, kilobytes in table:
        efficiency = f"{single / (cores * seconds):.2f}" if single else "-"
        memory = f"{kilobytes / 1024:.0f} MB" if kilobytes else "-"
        print(f"| {path_name} | {cores} | {seconds:.3g} s | {rows / seconds / 1e6:.1f} M "
              f"| {efficiency} | {memory} |")
    print(f"\npandas.read_csv of the file: {loading:.1f} s, a DataFrame of "
          f"{frame_bytes / 1e6:.0f} MB ({frame_bytes / rows:.0f} bytes a row); peak memory of the Python "
          f"process (the DataFrame, by_symbol's and pandas' work): {peak / 1024:.0f} MB; "
          f"qxcalc and by_symbol efficiency: time on 1 core / (cores x time)")


if __name__ == "__main__":
    main()
