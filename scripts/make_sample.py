#!/usr/bin/env python3
"""Writes synthetic daily bars as CSV: date, open, high, low, close, volume.

The bars are made up: a random walk of the close with a fixed seed, one bar
per weekday, prices with two decimals and whole-number volumes. With no
arguments it writes the ten years of data/sample.csv:

    python3 scripts/make_sample.py > data/sample.csv
    python3 scripts/make_sample.py --bars 1000000 > /tmp/bars-1m.csv
"""
import argparse
import datetime
import math
import random
import sys


def weekdays(start):
    day = start
    while True:
        if day.weekday() < 5:
            yield day
        day += datetime.timedelta(days=1)


def bars(count, seed):
    rng = random.Random(seed)
    close = 50.0
    volume_level = 1_000_000.0
    for _ in range(count):
        previous = close
        # A slow pull towards 60 keeps the close in range over any length.
        drift = rng.gauss(0.0003 - 0.002 * math.log(previous / 60), 0.016)
        close = max(0.5, round(previous * math.exp(drift), 2))
        open_ = max(0.5, round(previous * (1 + rng.gauss(0, 0.004)), 2))
        high = round(max(open_, close) * (1 + abs(rng.gauss(0, 0.007))), 2)
        low = round(min(open_, close) * (1 - abs(rng.gauss(0, 0.007))), 2)
        high = max(high, open_, close)
        low = max(0.01, min(low, open_, close))
        volume_level *= math.exp(rng.gauss(0, 0.05))
        volume_level = min(max(volume_level, 300_000.0), 3_000_000.0)
        surge = 3.0 if rng.random() < 0.02 else 1.0
        volume = round(volume_level * surge * (1 + 25 * abs(drift))
                       * math.exp(rng.gauss(0, 0.3)))
        yield open_, high, low, close, volume


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bars", type=int, default=2608,
                        help="number of bars (default: 10 years of weekdays)")
    parser.add_argument("--seed", type=int, default=20160104)
    args = parser.parse_args()
    out = sys.stdout
    out.write("date,open,high,low,close,volume\n")
    days = weekdays(datetime.date(2016, 1, 4))
    for day, (o, h, l, c, v) in zip(days, bars(args.bars, args.seed)):
        out.write(f"{day.isoformat()},{o:.2f},{h:.2f},{l:.2f},{c:.2f},{v}\n")


if __name__ == "__main__":
    main()
