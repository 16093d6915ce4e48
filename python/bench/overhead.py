"""What the Python package costs over the host layer's direct C++ call: for
a few indicators, the time of one qxfunc call on contiguous float32 columns
beside the C++ loop that makes the same bars, allocates a result and calls
qxhost::run on the same columns. A benchmark, not a test.

usage: .venv/bin/python python/bench/overhead.py [REPETITIONS]
"""
import sys
import time

import numpy as np

import qxfunc
from qxfunc import _core

REPETITIONS = int(sys.argv[1]) if len(sys.argv) > 1 else 7


def columns(count):
    rng = np.random.default_rng(2016)
    close = (np.cumsum(rng.normal(0, 0.5, count)) + 1000).astype(np.float32)
    return {"high": close + 1, "low": close - 1, "close": close,
            "volume": rng.integers(1, 10**6, count).astype(np.float32)}


CASES = [
    ("MTM 10", "MTM", lambda c: (c["close"],), (10,)),
    ("VR 26", "VR", lambda c: (c["close"], c["volume"]), (26,)),
    ("EMA 12", "EMA", lambda c: (c["close"],), (12,)),
    ("VOLXG 5 0 2", "VOLXG", lambda c: (c["volume"],), (5, 0, 2.0)),
]


def best_per_call(run, calls):
    """The fastest of REPETITIONS batches of `calls` calls, per call."""
    best = float("inf")
    for _ in range(REPETITIONS):
        best = min(best, run(calls) / calls)
    return best


def python_batch(function, inputs, numbers):
    def run(calls):
        start = time.perf_counter()
        for _ in range(calls):
            function(*inputs, *numbers)
        return time.perf_counter() - start
    return run


def direct_batch(indicator, data, numbers):
    fields = [data[f] if f in indicator.inputs else None for f in ("high", "low", "close", "volume")]
    params = tuple(float(x) for x in numbers)
    if indicator.parameters[0].series:
        params = (data["close"], *params)
    count = len(data["close"])
    return lambda calls: _core.time_direct_call(indicator.index, count, *fields, params, calls)


def main():
    print(f"{'bars':>9}  {'indicator':<12} {'C++ direct':>11} {'qxfunc':>11} {'over':>9} {'ratio':>6}")
    for count, calls in ((1000, 20000), (1_000_000, 20)):
        data = columns(count)
        for label, name, inputs, numbers in CASES:
            indicator = qxfunc.INDICATORS[name]
            function = getattr(qxfunc, indicator.function)
            direct = best_per_call(direct_batch(indicator, data, numbers), calls)
            python = best_per_call(python_batch(function, inputs(data), numbers), calls)
            print(f"{count:>9}  {label:<12} {direct * 1e6:>9.2f}us {python * 1e6:>9.2f}us "
                  f"{(python - direct) * 1e6:>7.2f}us {python / direct:>6.3f}")


if __name__ == "__main__":
    main()
