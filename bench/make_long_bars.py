#!/usr/bin/env python3
"""Writes a long-format CSV of made-up daily bars for many symbols:
symbol, date, open, high, low, close, volume, grouped by symbol, each
symbol a random walk of its own (two-decimal prices, whole-number volumes,
one bar per weekday from 2016-01-04).

    /usr/bin/python3 bench/make_long_bars.py --symbols 5000 --bars 2500 > long.csv
"""
import argparse
import multiprocessing
import sys

import numpy as np
import pandas


def symbol_names(count):
    """S0000, S0001, ... as wide as the count needs."""
    width = max(4, len(str(count - 1)))
    return [f"S{k:0{width}d}" for k in range(count)]


def weekdays(count):
    days = np.arange(np.datetime64("2016-01-04"),
                     np.datetime64("2016-01-04") + count * 7 // 5 + 7)
    days = days[np.is_busday(days)][:count]
    return np.datetime_as_string(days, unit="D")


def symbol_bars(rng, count):
    """Columns of one symbol's bars as formatted text."""
    start = rng.uniform(5.0, 200.0)
    steps = rng.normal(0.0003, 0.016, count)
    close = np.maximum(0.5, np.round(start * np.exp(np.cumsum(steps)), 2))
    previous = np.concatenate(([start], close[:-1]))
    open_ = np.maximum(0.5, np.round(previous * (1 + rng.normal(0, 0.004, count)), 2))
    high = np.round(np.maximum(open_, close) * (1 + np.abs(rng.normal(0, 0.007, count))), 2)
    low = np.round(np.minimum(open_, close) * (1 - np.abs(rng.normal(0, 0.007, count))), 2)
    high = np.maximum.reduce([high, open_, close])
    low = np.maximum(0.01, np.minimum.reduce([low, open_, close]))
    level = rng.uniform(1e5, 5e6) * np.exp(np.cumsum(rng.normal(0, 0.05, count)) * 0.2)
    surge = np.where(rng.random(count) < 0.02, 3.0, 1.0)
    volume = np.round(level * surge * np.exp(rng.normal(0, 0.3, count)))
    return open_, high, low, close, volume.astype(np.int64)


def symbol_text(task):
    """The CSV lines of symbol number `k`, from a generator of its own."""
    seed, k, name, dates = task
    rng = np.random.default_rng([seed, k])
    frame = pandas.DataFrame(dict(zip(
        ["open", "high", "low", "close", "volume"],
        symbol_bars(rng, len(dates)))))
    frame.insert(0, "date", dates)
    frame.insert(0, "symbol", name)
    return frame.to_csv(index=False, header=False, float_format="%.2f",
                        lineterminator="\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--symbols", type=int, default=5000)
    parser.add_argument("--bars", type=int, default=2500)
    parser.add_argument("--seed", type=int, default=20160104)
    parser.add_argument("--processes", type=int, default=None,
                        help="worker processes (default: one per core)")
    args = parser.parse_args()
    dates = weekdays(args.bars)
    tasks = [(args.seed, k, name, dates)
             for k, name in enumerate(symbol_names(args.symbols))]
    out = sys.stdout
    out.write("symbol,date,open,high,low,close,volume\n")
    with multiprocessing.Pool(args.processes) as pool:
        for text in pool.imap(symbol_text, tasks, chunksize=8):
            out.write(text)


if __name__ == "__main__":
    main()
