"""Writes python/qxfunc/_examples.py, the Examples sections of the indicator
docstrings, from what the package gives now: run it with the package's
interpreter (.venv/bin/python scripts/python_examples.py) after a change
that the doctests report, and read the difference before committing it."""
import os

import pandas as pd

import qxfunc  # noqa: F401 (the examples call it)
CLOSE = "[10, 11, 12, 11.5, 12.5, 13]"
VOLUME = "[900, 1200, 800, 1500, 700, 1100]"
calls = {
 "mtm": ("qxfunc.mtm(%s, 2)" % CLOSE, "MTM", "2"),
 "vroc": ("qxfunc.vroc(%s, 2)" % VOLUME, "VROC", "2"),
 "vr": ("qxfunc.vr(%s, %s, 2)" % (CLOSE, VOLUME), "VR", "2"),
 "vrxg": ("qxfunc.vrxg([10, 11, 10, 11, 10, 11, 10], [10, 50, 100, 40, 200, 120, 100], 2, 2)", "VRXG", "2, 2"),
 "volxg": ("qxfunc.volxg([10, 10, 10, 10, 40, 10], 3, 1, 1.5)", "VOLXG", "3, 1, 1.5"),
 "cyovar": ("qxfunc.cyovar(%s, 1, 2, 3, 4)" % CLOSE, "CYOVAR", "1, 2, 3, 4"),
 "kstvar": ("qxfunc.kstvar(%s, 1, 2, 3, 4)" % CLOSE, "KSTVAR", "1, 2, 3, 4"),
 "dmki": ("qxfunc.dmki([10.5, 11, 11.5, 11, 12, 12.5], [9.5, 10, 10.5, 10, 11, 11.5], 2)", "DMKI", "2"),
 "ema": ("qxfunc.ema(%s, 3)" % CLOSE, "EMA", "3"),
 "dma": ("qxfunc.dma(%s, 0.5)" % CLOSE, "DMA", "0.5"),
 "ddexg": ("qxfunc.ddexg(%s, 3)" % VOLUME, "DDEXG", "3"),
}
acc = {
 "mtm": "bars.qx.mtm(2)", "vroc": "bars.qx.vroc(2)", "vr": "bars.qx.vr(2)", "vrxg": "bars.qx.vrxg(2, 2)",
 "volxg": "bars.qx.volxg(3, 1, 1.5)", "cyovar": "bars.qx.cyovar(1, 2, 3, 4)", "kstvar": "bars.qx.kstvar(1, 2, 3, 4)",
 "dmki": "bars.qx.dmki(2)", "ema": "bars.qx.ema(3)", "dma": "bars.qx.dma(0.5, column=\"volume\")", "ddexg": "bars.qx.ddexg(3)",
}
SETUP = ('bars = pandas.DataFrame({"high": [10.5, 11, 12.5, 12, 13, 13.5],\n'
         '...                      "low": [9.5, 10, 11.5, 11, 12, 12.5],\n'
         '...                      "close": [10, 11, 12, 11.5, 12.5, 13],\n'
         '...                      "volume": [900, 1200, 800, 1500, 700, 1100]},\n'
         '...                     index=pandas.date_range("2024-01-01", periods=6))')
bars = pd.DataFrame({"high": [10.5, 11, 12.5, 12, 13, 13.5], "low": [9.5, 10, 11.5, 11, 12, 12.5],
    "close": [10, 11, 12, 11.5, 12.5, 13], "volume": [900, 1200, 800, 1500, 700, 1100]},
    index=pd.date_range("2024-01-01", periods=6))
out = ['"""The Examples sections of the indicators\' docstrings, run as doctests."""', "", "FUNCTIONS = {"]
for name, (code, ind, params) in calls.items():
    text = ">>> import qxfunc\n>>> " + code + "\n" + repr(eval(code)) + "\n"
    fi = f"qxfunc.first_index({ind!r}, {params})"
    lb = f"qxfunc.lookback({ind!r}, {params})"
    text += f">>> {fi}, {lb}\n{(eval(fi), eval(lb))!r}\n"
    out.append(f"    {name!r}: '''\\\n{text}''',")
out.append("}")
out.append("")
out.append("# The bars of every df.qx example.")
out.append("BARS = '''\\\n>>> import pandas, qxfunc\n>>> " + SETUP + "\n'''")
out.append("")
out.append("ACCESSOR = {")
for name, code in acc.items():
    text = ">>> " + code + "\n" + str(eval(code)) + "\n"
    out.append(f"    {name!r}: '''\\\n{text}''',")
out.append("}")
open(os.path.join(os.path.dirname(__file__), "..", "python", "qxfunc", "_examples.py"), "w").write("\n".join(out) + "\n")
