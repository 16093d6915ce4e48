"""The sample bars in pandas: a few QxFunc indicators, and the close with
its EMA and the volume-surge signals of VOLXG drawn to a PNG.

usage: python sample_chart.py [BARS.csv] [CHART.png]
"""
import pathlib
import sys

import matplotlib
matplotlib.use("Agg")  # draws to a file, no display needed
import matplotlib.pyplot as plt
import pandas as pd

import qxfunc  # also adds the accessor df.qx

here = pathlib.Path(__file__).resolve().parent
bars_file = sys.argv[1] if len(sys.argv) > 1 else here.parents[1] / "data" / "sample.csv"
chart_file = sys.argv[2] if len(sys.argv) > 2 else "sample-python.png"

bars = pd.read_csv(bars_file, index_col="date", parse_dates=True)

# One indicator at a time, as a Series on the bars' dates, from the
# DataFrame's columns or from any column...
ema = bars.qx.ema(12)                          # named "EMA(12)"
surge = qxfunc.volxg(bars["volume"], 5, 0, 2.0)  # 1 where the volume surges, else 0
# ...or several at once, in the words qxcalc takes.
table = bars.qx.frame("MTM 10", "VR 26", "DMKI 14")
print(table.tail())

recent = bars.index >= bars.index[-250]  # the last year or so
close = bars.close[recent]
signals = close[surge[recent] == 1]

figure, (top, bottom) = plt.subplots(2, 1, figsize=(10, 6), sharex=True,
                                     gridspec_kw={"height_ratios": [3, 1]})
top.plot(close.index, close, label="close", color="black", linewidth=1)
top.plot(close.index, ema[recent], label=ema.name, color="tab:blue")
top.scatter(signals.index, signals, label="VOLXG(5, 0, 2) surge", color="tab:red",
            marker="^", zorder=3)
top.legend(loc="upper left")
top.set_title("Sample bars (synthetic) with QxFunc indicators")
bottom.plot(close.index, table["VR(26)"][recent], label="VR(26)", color="tab:green")
bottom.legend(loc="upper left")
figure.tight_layout()
figure.savefig(chart_file, dpi=100)
print(f"chart: {chart_file} ({len(signals)} surge signals in the last {len(close)} bars)")
