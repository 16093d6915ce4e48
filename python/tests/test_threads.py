"""Many threads at once give the bits of one thread: the routines keep no
state, and the GIL is released while they run."""
import concurrent.futures
import threading
import time

import numpy as np

import qxfunc
from conftest import same_bits

JOBS = [
    lambda c: qxfunc.mtm(c["close"], 10),
    lambda c: qxfunc.vroc(c["volume"], 12),
    lambda c: qxfunc.vr(c["close"], c["volume"], 26),
    lambda c: qxfunc.vrxg(c["close"], c["volume"], 10, 5),
    lambda c: qxfunc.volxg(c["volume"], 5, 1, 2.0),
    lambda c: qxfunc.cyovar(c["close"], 5, 10, 20, 40),
    lambda c: qxfunc.kstvar(c["close"], 3, 6, 9, 12),
    lambda c: qxfunc.dmki(c["high"], c["low"], 14),
    lambda c: qxfunc.ema(c["close"], 12),
    lambda c: qxfunc.dma(c["volume"], 0.3),
    lambda c: qxfunc.ddexg(c["volume"], 1, 0, ext=(2.5, 0), data_kind=2),
    lambda c: qxfunc.call("VRXG", c, [8, 8]).result,
]


def test_threads_give_the_bits_of_one_thread():
    rng = np.random.default_rng(7)
    close = np.cumsum(rng.normal(0, 1, 200_000)).astype(np.float32) + 500
    columns = {"close": close, "high": close + 1, "low": close - 1,
               "volume": rng.integers(1, 10**6, close.size).astype(np.float32)}
    alone = [job(columns) for job in JOBS]
    work = [k % len(JOBS) for k in range(8 * len(JOBS))]
    with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
        together = list(pool.map(lambda k: JOBS[k](columns), work))
    for k, result in zip(work, together):
        assert same_bits(result, alone[k])


def test_other_threads_run_python_while_a_routine_computes():
    close = np.linspace(1, 2, 3_000_000, dtype=np.float32)
    window = []

    def compute():
        window.append(time.perf_counter())
        qxfunc.ema(close, 12)
        window.append(time.perf_counter())

    worker = threading.Thread(target=compute)
    ticks = []
    worker.start()
    while worker.is_alive():
        ticks.append(time.perf_counter())
    worker.join()
    start, end = window
    margin = 0.25 * (end - start)
    # With the GIL held through the call this thread could not have run
    # inside it at all.
    assert any(start + margin < t < end - margin for t in ticks)
