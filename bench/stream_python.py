"""qxfunc.Stream per call, in ns: push and update with the fields by name
and with a row of a DataFrame, beside the extension's own call that they
end in (four floats in, the change out), for a stream that already holds
10,000 bars. Prints a section of bench/RESULTS.md; scripts/bench.sh runs it.

usage: stream_python.py [WHEN AND WHERE]
"""
import sys
import time

import numpy as np
import pandas as pd

import qxfunc

WORDS = ["MTM 10", "VROC 26", "VR 26", "EMA 26", "DMA 0.3", "VRXG 250 125"]
BARS = 10_000
CALLS = 20_000
REPEATS = 5


def best_ns(call, arguments):
    best = float("inf")
    for _ in range(REPEATS):
        started = time.perf_counter_ns()
        for a in arguments:
            call(a)
        best = min(best, (time.perf_counter_ns() - started) / len(arguments))
    return best


def main():
    rng = np.random.default_rng(1)
    close = (100 + np.cumsum(rng.normal(0, 0.5, BARS + CALLS))).astype(np.float32)
    volume = rng.integers(1000, 100_000, BARS + CALLS).astype(np.float32)
    rows = [dict(high=float(c) + 0.5, low=float(c) - 0.5, close=float(c), volume=float(v))
            for c, v in zip(close, volume)]
    frame = pd.DataFrame(rows[BARS:BARS + 2000])
    frame_rows = [row for _, row in frame.iterrows()]
    print(f"## Live stream in Python: ns per call\n\nOne run of `bench/stream_python.py` "
          f"({' '.join(sys.argv[1:]) or 'this machine'}). A stream holding {BARS:,} bars "
          f"takes {CALLS:,} pushes or updates; each cell is the fastest of {REPEATS} "
          "repetitions, in ns per call. *fields* is `push(high=..., low=..., close=..., "
          "volume=...)`, *row* `push(row)` with a row of a DataFrame (from `iterrows()`), "
          "*extension* the compiled call both end in, with the four floats; the C++ "
          "stream's own cost is in the section above.\n")
    print("| Stream | push, fields | update, fields | push, row | extension push | extension update |")
    print("|---|---|---|---|---|---|")
    for words in WORDS:
        cells = []
        for kind in ["push", "update", "row", "core push", "core update"]:
            stream = qxfunc.Stream(words)
            for bar in rows[:BARS]:
                stream._core.push(bar["high"], bar["low"], bar["close"], bar["volume"])
            if kind == "push":
                ns = best_ns(lambda b: stream.push(**b), rows[BARS:])
            elif kind == "update":
                ns = best_ns(lambda b: stream.update(**b), rows[BARS:])
            elif kind == "row":
                ns = best_ns(stream.push, frame_rows)
            else:
                call = getattr(stream._core, kind.split()[1])
                ns = best_ns(lambda b: call(b["high"], b["low"], b["close"], b["volume"]),
                             rows[BARS:])
            cells.append(f"{ns:.0f}")
        print(f"| {words} | {' | '.join(cells)} |")


if __name__ == "__main__":
    main()
