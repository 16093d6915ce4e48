"""The sample bars replayed as live bars: each bar arrives as three ticks
(its open, then its high and low, then its close) that update the forming
bar, and closes when the next one opens. After every bar each stream's
values are those of the indicator over all bars so far, bit for bit.

usage: python live_replay.py [BARS.csv]
"""
import pathlib
import sys

import numpy as np
import pandas as pd

import qxfunc

here = pathlib.Path(__file__).resolve().parent
bars_file = sys.argv[1] if len(sys.argv) > 1 else here.parents[1] / "data" / "sample.csv"
bars = pd.read_csv(bars_file, index_col="date", parse_dates=True)

words = ["MTM 10", "VR 26", "VRXG 26 6", "DMKI 14", "EMA 12", "DMA 0.2"]
streams = [qxfunc.Stream(w) for w in words]


def ticks(bar):
    """The forming bar as it grows: open, then the range, then the close."""
    yield dict(high=bar.open, low=bar.open, close=bar.open, volume=bar.volume / 4)
    yield dict(high=bar.high, low=bar.low, close=bar.open, volume=bar.volume / 2)
    yield dict(high=bar.high, low=bar.low, close=bar.close, volume=bar.volume)


redrawn = 0
for count, bar in enumerate(bars.itertuples(), start=1):
    for stream in streams:
        first, *rest = ticks(bar)
        stream.push(first)          # the new bar opens
        for tick in rest:
            change = stream.update(tick)  # ...and forms
            redrawn += change.last - change.first + 1
    if count % 500 == 0 or count == len(bars):
        batch = qxfunc.frame(bars.iloc[:count], *words)
        for w, stream in zip(words, streams):
            expected = batch[stream.label].to_numpy()
            if not np.array_equal(stream.values.view(np.uint32), expected.view(np.uint32)):
                sys.exit(f"{w}: the stream differs from the batch after {count} bars")

print(f"{len(bars)} bars as {3 * len(bars)} ticks into {len(streams)} streams: "
      f"the same bits as the batch; {redrawn} positions redrawn")
