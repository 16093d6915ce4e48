"""by_symbol over a long-format DataFrame: each symbol gives exactly what
its rows give alone, in the DataFrame's row order, for any number of
threads, and the same bits as qxcalc's long format."""
import csv
import subprocess

import numpy as np
import pandas as pd
import pytest

import qxfunc
from conftest import comparable, qxcalc_column, same_bits

WORDS = ["MTM 3", "VROC 2", "VR 4", "VRXG 4 2", "VOLXG 3 1 1.5", "CYOVAR 0 1 2 3",
         "KSTVAR 1 2 3 5", "DMKI 3", "EMA --series close 4", "DMA --series volume 0.4",
         "DDEXG 1 0 --ext 2.5,0 --data-kind 2", "DDEXG 3 0"]
# The columns' labels, as qxcalc heads them.
LABELS = ["MTM(3)", "VROC(2)", "VR(4)", "VRXG(4,2)", "VOLXG(3,1,1.5)", "CYOVAR(0,1,2,3)",
          "KSTVAR(1,2,3,5)", "DMKI(3)", "EMA(close,4)", "DMA(volume,0.4)",
          "DDEXG(1,0,ext=2.5,0,kind=2)", "DDEXG(3,0)"]


def long_frame(seed=15, symbols=12, interleave=False):
    """Symbols of 1 to 120 bars, closes and volumes with zeros among them;
    rows symbol by symbol, or shuffled (each symbol's rows keep their
    order)."""
    rng = np.random.default_rng(seed)
    parts = []
    for k in range(symbols):
        n = int(rng.integers(1, 120))
        close = np.round(rng.choice([0.0, 1.0, 50.0], n) + rng.uniform(0.01, 9.99, n), 2)
        close[rng.random(n) < 0.05] = 0.0
        parts.append(pd.DataFrame({
            "symbol": f"S{k}", "date": pd.bdate_range("2024-01-01", periods=n),
            "high": (close + 1).astype(np.float32), "low": np.maximum(close - 1, 0).astype(np.float32),
            "close": close.astype(np.float32),
            "volume": rng.choice([0.0, 100.0, 250.0, 1e6], n).astype(np.float32)}))
    frame = pd.concat(parts, ignore_index=True)
    if interleave:
        keys = rng.random(len(frame))
        position = frame.groupby("symbol").cumcount().to_numpy()
        frame = frame.iloc[np.lexsort((keys, position))]
    return frame.set_index(pd.Index([f"row{i}" for i in frame.index], name="id"))


@pytest.mark.parametrize("interleave", [False, True], ids=["grouped", "interleaved"])
def test_each_symbol_as_if_alone(interleave):
    frame = long_frame(interleave=interleave)
    together = qxfunc.by_symbol(frame, *WORDS)
    assert together.index.equals(frame.index)
    assert list(together.columns) == LABELS
    for symbol, rows in frame.groupby("symbol", sort=False):
        alone = qxfunc.frame(rows, *WORDS)
        for words in LABELS:
            assert same_bits(together.loc[rows.index, words], alone[words]), (symbol, words)
    for threads in (1, 3, 16):
        other = frame.qx.by_symbol(*WORDS, threads=threads)
        for words in LABELS:
            assert same_bits(other[words], together[words]), (threads, words)


def test_same_bits_as_qxcalc_long_format(qxcalc, tmp_path):
    frame = long_frame(seed=3, symbols=30, interleave=True).reset_index(drop=True)
    text = frame.assign(date=frame["date"].dt.strftime("%Y-%m-%d"))
    for name in ("high", "low", "close", "volume"):
        text[name] = [repr(float(x)) for x in frame[name]]
    path = tmp_path / "long.csv"
    text.to_csv(path, index=False)
    words = [w for label in WORDS for w in label.split()]
    output = subprocess.run([str(qxcalc), str(path), *words], capture_output=True,
                            text=True, check=True).stdout.splitlines()
    rows = [line.split(",") for line in output[1:]]
    assert [row[0] for row in rows] == list(frame["symbol"])
    ours = qxfunc.by_symbol(frame, *WORDS)
    assert next(csv.reader([output[0]]))[3:] == LABELS
    for k, words in enumerate(LABELS):
        values, written = qxcalc_column([row[3 + k] for row in rows])
        theirs = ours[words].to_numpy()
        assert np.array_equal(comparable(theirs[written]), comparable(values[written])), words
        assert np.isnan(theirs[~written]).all(), words


def unaligned(values):
    """The same values one byte off their alignment, as an array unpickled
    from a buffer may lie."""
    values = np.ascontiguousarray(values)
    buffer = bytearray(values.nbytes + 1)
    array = np.frombuffer(buffer, dtype=values.dtype, count=len(values), offset=1)
    array[:] = values
    assert not array.flags.aligned
    return array


def test_many_symbols_on_many_threads():
    """Symbols of 1 to 4,000 bars over many blocks of rows: every thread
    count gives the bits that the symbols grouped beforehand give."""
    rng = np.random.default_rng(3)
    lengths = np.concatenate([rng.integers(1, 4000, 40), rng.integers(1, 5, 40)])
    rng.shuffle(lengths)
    names = np.array([f"S{k}" for k in range(len(lengths))], dtype=object)
    close = np.round(rng.uniform(1, 100, lengths.sum()), 2)
    frame = pd.DataFrame({"symbol": np.repeat(names, lengths), "close": close,
                          "volume": rng.integers(0, 10**6, close.size)})
    words = ["MTM 5", "VR 26", "EMA --series close 12", "DDEXG 3 0"]
    numbered = frame.assign(symbol=np.repeat(np.arange(len(lengths)), lengths))
    grouped = qxfunc.by_symbol(numbered, *words, threads=1)
    for threads in (1, 2, 8, 64):
        got = qxfunc.by_symbol(frame, *words, threads=threads)
        for label in grouped.columns:
            assert same_bits(got[label], grouped[label]), (threads, label)


def test_unaligned_arrays():
    """Read where they lie by the routines only when aligned: under the
    sanitizers an unaligned read stops the run. (Dask hands the workers such
    arrays; test_dask.py runs by_symbol on them.)"""
    close = long_frame(symbols=1)["close"].to_numpy()
    assert same_bits(qxfunc.mtm(unaligned(close), 3), qxfunc.mtm(close, 3))
    assert same_bits(qxfunc.ema(unaligned(close), 3), qxfunc.ema(close, 3))


def test_where_the_symbol_is():
    frame = long_frame(symbols=4)
    expected = qxfunc.by_symbol(frame, "MTM 2")
    other = {s: "".join(list(s)) for s in frame["symbol"].unique()}
    cases = [
        ("Ticker, any case", frame.rename(columns={"symbol": "Ticker"}), {}),
        ("named", frame.rename(columns={"symbol": "code"}), {"symbol": "CODE"}),
        ("an index level", frame.set_index(["symbol", "date"]), {}),
        ("equal symbols, each its own object",
         frame.assign(symbol=["".join(list(s)) for s in frame["symbol"]]), {}),
        ("a symbol in runs of two equal objects (read_csv's chunks)",
         frame.assign(symbol=[s if k % 40 < 20 else other[s]
                              for k, s in enumerate(frame["symbol"])]), {}),
        ("categorical", frame.assign(symbol=frame["symbol"].astype("category")), {}),
        ("whole numbers", frame.assign(symbol=frame["symbol"].str[1:].astype(int)), {}),
    ]
    for label, bars, options in cases:
        got = qxfunc.by_symbol(bars, "MTM 2", **options)
        assert same_bits(got["MTM(2)"], expected["MTM(2)"]), label


def test_faults():
    frame = long_frame(symbols=3)
    with pytest.raises(qxfunc.RefusedError) as refused:
        qxfunc.by_symbol(frame, "MTM 0")
    assert str(refused.value) == "symbol S0: MTM: the period N must be at least 1; got 0"
    assert (refused.value.symbol, refused.value.indicator) == ("S0", "MTM")
    no_symbol = frame.assign(symbol=frame["symbol"].where(frame.index != "row2"))
    no_string = no_symbol.astype({"symbol": "string"})
    cases = [
        (frame.drop(columns="symbol"), {}, KeyError, "no symbol column 'symbol' or 'ticker'"),
        (no_symbol, {}, ValueError, r"the symbol is missing in 1 rows \(positions 2\)"),
        (no_string, {}, ValueError, r"the symbol is missing in 1 rows \(positions 2\)"),
        (frame, {"threads": 0}, ValueError, "threads: at least 1"),
    ]
    for bars, options, error, message in cases:
        with pytest.raises(error, match=message):
            qxfunc.by_symbol(bars, "MTM 2", **options)
