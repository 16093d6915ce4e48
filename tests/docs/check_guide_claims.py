#!/usr/bin/python3
"""What docs/indicators.md tells a reader to check, checked: its worked
examples give the values it names, and its pandas and numpy recipes give the
bits (or stay within the units in the last place) that it claims, on
data/sample.csv.

usage: check_guide_claims.py QXCALC SAMPLE.csv
"""
import io
import subprocess
import sys

import numpy as np
import pandas as pd

QXCALC, SAMPLE = sys.argv[1], sys.argv[2]
NAN = float("nan")

# The guide's worked examples: bars, the export's words, and the values of
# every bar (NaN: no value).
EXAMPLES = [
    ("close\n10\n12\n9\n", "MTM 1", [NAN, 120, 75]),
    ("volume\n100\n200\n50\n", "VROC 1", [NAN, 50, -300]),
    ("close,volume\n10,1\n11,200\n10.5,100\n10.5,50\n", "VR 3",
     [NAN, NAN, NAN, 180]),
    ("close,volume\n10,10\n11,50\n10,100\n11,40\n10,200\n11,120\n10,100\n",
     "VRXG 2 2", [NAN, NAN, 0, 0, 0, 1, 0]),
    ("volume\n10\n10\n10\n10\n40\n10\n", "VOLXG 3 1 1.5",
     [NAN, NAN, NAN, NAN, 0, 1]),
    ("volume\n10\n10\n10\n10\n40\n10\n", "VOLXG 3 1 2.0",
     [NAN, NAN, NAN, NAN, 0, 0]),
    ("close\n10\n8\n5\n4\n20\n", "CYOVAR 1 2 3 4", [NAN] * 4 + [285]),
    ("close\n10\n8\n5\n4\n20\n", "KSTVAR 1 2 3 4", [NAN] * 4 + [185]),
    ("high,low\n9,8\n10,8\n12,9\n11,7\n", "DMKI 3", [NAN] * 3 + [0.25]),
    ("close\n10\n12\n9\n", "EMA --series close 3", [10, 11, 10]),
    ("close\n10\n12\n9\n", "DMA --series close 0.5", [10, 11, 10]),
]

failures = []


def expect_within(claim, got, want, most):
    worst = np.nanmax(np.abs(np.asarray(got, np.float64) - want))
    if not worst <= most:
        failures.append(f"{claim}: {worst} apart, more than {most}")


def qxcalc(bars, jobs):
    """The columns that qxcalc writes for JOBS (the last ones of its output),
    as float32 arrays with NaN where a bar has no value."""
    words = [word for job in jobs for word in job.split()]
    run = subprocess.run([QXCALC, "-", *words], input=bars, text=True,
                         capture_output=True, check=True)
    table = pd.read_csv(io.StringIO(run.stdout), keep_default_na=False,
                        dtype=str)
    columns = table.iloc[:, -len(jobs):]
    return [np.array([float(v) if v else NAN for v in columns.iloc[:, k]],
                     dtype=np.float32) for k in range(len(jobs))]


def bits(values):
    values = np.asarray(values, dtype=np.float32)
    return np.where(np.isnan(values), np.uint32(0x7FC00000),
                    values.view(np.uint32))


def expect_bits(claim, got, want):
    differ = np.flatnonzero(bits(got) != bits(want))
    if differ.size:
        failures.append(f"{claim}: {differ.size} bars differ, the first "
                        f"at bar {differ[0]}: {got[differ[0]]!r} against "
                        f"{np.float32(want[differ[0]])!r}")


def expect_ulps(claim, got, want, most):
    got = np.asarray(got, np.float32).view(np.int32).astype(np.int64)
    want = np.asarray(want, np.float32).view(np.int32).astype(np.int64)
    worst = int(np.abs(got - want).max())
    if worst > most:
        failures.append(f"{claim}: {worst} units in the last place, "
                        f"more than {most}")


for bars, job, values in EXAMPLES:
    expect_bits(f"the example {job}", qxcalc(bars, [job])[0], values)

with open(SAMPLE, encoding="utf-8") as file:
    sample = file.read()
frame = pd.read_csv(io.StringIO(sample))
close32 = frame["close"].astype(np.float32)
c = close32.astype("float64")
v = frame["volume"].astype(np.float32).astype("float64")
h = frame["high"].to_numpy(np.float32)
low = frame["low"].to_numpy(np.float32)

JOBS = ["MTM 10", "VROC 12", "VR 26", "VRXG 26 6", "VOLXG 20 0 2.0",
        "VOLXG 10 2 1.5", "CYOVAR 10 15 20 30", "KSTVAR 10 15 20 30",
        "DMKI 14", "EMA --series close 12", "EMA --series close 26",
        "DMA --series close 0.1", "DMA --series close 0.05",
        "DMA --series close 0.15384616"]
out = dict(zip(JOBS, qxcalc(sample, JOBS)))


def float32(series):
    return np.asarray(series, dtype=np.float32)


def blank_before(series, first):
    series = np.array(series, dtype=np.float64)
    series[:first] = NAN
    return series


mtm = (c * 100 / c.shift(10)).where(c.shift(10) > 0)
expect_bits("MTM as pandas 100 * c / c.shift(n)", out["MTM 10"], float32(mtm))
expect_ulps("MTM - 100 as 100 * pct_change(n)", out["MTM 10"][10:],
            float32(100 + 100 * c.pct_change(10))[10:], 1)

vroc = ((v - v.shift(12)) * 100 / v).where(v > 0)
expect_bits("VROC as pandas (v - v.shift(n)) * 100 / v", out["VROC 12"],
            float32(vroc))
p = v.pct_change(12)
expect_within("VROC as 100 p / (1 + p)", out["VROC 12"], 100 * p / (1 + p),
              3e-5)

up, down, same = c > c.shift(), c < c.shift(), c == c.shift()
U, D, E = (v.where(kind, 0).rolling(26).sum() for kind in (up, down, same))
vr = (((E / 2 + U) * 100) / (E / 2 + D)).where(D != 0, 0.0)
vr = float32(blank_before(vr, 26))
expect_bits("VR as pandas rolling sums", out["VR 26"], vr)

vr = pd.Series(vr)
avg = vr.astype("float64").rolling(6).mean()
vrxg = ((vr <= 70) & (vr >= avg) & (vr.shift() < avg.shift())).astype(float)
expect_bits("VRXG as pandas rolling(m).mean()", out["VRXG 26 6"],
            float32(blank_before(vrxg, 26)))

for n, s, k in [(20, 0, 2.0), (10, 2, 1.5)]:
    volxg = (v > k * v.rolling(n).mean()).astype(float).shift(s)
    expect_bits(f"VOLXG {n} {s} {k} as pandas (v > k * rolling mean).shift(s)",
                out[f"VOLXG {n} {s} {k}"],
                float32(blank_before(volxg, n + s)))

PERIODS = (10, 15, 20, 30)
for name, numerator in [("CYOVAR", lambda e: c), ("KSTVAR", lambda e: c - e)]:
    total = sum(numerator(c.shift(p)) * (100 * k) / c.shift(p)
                for k, p in enumerate(PERIODS, 1))
    expect_bits(f"{name} as numpy, the sum rounded before / 10",
                out[f"{name} 10 15 20 30"],
                float32(float32(total).astype(np.float64) / 10))

expect_within("KSTVAR as the weighted mean of 100 * pct_change",
              out["KSTVAR 10 15 20 30"],
              sum(k * 100 * c.pct_change(p) for k, p in enumerate(PERIODS, 1))
              / 10, 1.5e-6)
expect_within("CYOVAR as KSTVAR + 100", out["CYOVAR 10 15 20 30"],
              out["KSTVAR 10 15 20 30"].astype(np.float64) + 100, 1e-5)

dmki = np.full(len(h), NAN, np.float32)
for i in range(14, len(h)):
    u = d = np.float32(0)
    for j in range(1, 14):
        if h[i - j] < h[i]:
            u = np.float32(float(u) + (float(h[i]) - float(h[i - j])))
        if low[i - j] > low[i]:
            d = np.float32(float(d) + (float(low[i - j]) - float(low[i])))
    dmki[i] = np.float32(float(u) / (float(u) + float(d)))
expect_bits("DMKI as a numpy loop with float32 sums", out["DMKI 14"], dmki)

x = close32.to_numpy()
for n, most in [(12, 2), (26, 3)]:
    ema = np.empty(len(x), np.float32)
    ema[0] = x[0]
    for i in range(1, len(x)):
        ema[i] = np.float32((2 * float(x[i]) + (n - 1) * float(ema[i - 1]))
                            / (n + 1))
    got = out[f"EMA --series close {n}"]
    expect_bits(f"EMA {n} as a loop rounded at every step", got, ema)
    expect_ulps(f"EMA {n} against pandas ewm(span, adjust=False)", got,
                float32(c.ewm(span=n, adjust=False).mean()), most)

start = np.abs(float32(c.ewm(span=12).mean()).astype(np.float64)
               - out["EMA --series close 12"])
if not (0.27 < start.max() < 0.29 and start[50:].max() < 0.001):
    failures.append("EMA 12 against pandas ewm(span) with adjust=True: "
                    f"{start.max()} at most, {start[50:].max()} from bar 50")

for w, most in [(0.1, 2), (0.05, 3)]:
    expect_ulps(f"DMA {w} against pandas ewm(alpha, adjust=False)",
                out[f"DMA --series close {w}"],
                float32(c.ewm(alpha=w, adjust=False).mean()), most)
expect_bits("DMA 0.15384616 as EMA 12", out["DMA --series close 0.15384616"],
            out["EMA --series close 12"])

for failure in failures:
    print(failure, file=sys.stderr)
if failures:
    print("docs/indicators.md states something that no longer holds",
          file=sys.stderr)
sys.exit(1 if failures else 0)
