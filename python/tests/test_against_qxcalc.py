"""Every function against qxcalc on the sample bars (qxcalc itself is
compared with QxFunc.dll under Wine): the same bits where qxcalc wrote a
number, NaN (0x7FC00000) where it wrote nothing, and through call() the
same written positions, return value and look-back answer."""
import numpy as np
import pytest

import qxfunc
from conftest import bits, comparable, qxcalc_column, run_qxcalc, same_bits

# qxcalc's words, and the same indicator through the package.
CASES = [
    ("MTM 10", lambda c: qxfunc.mtm(c["close"], 10)),
    ("VROC 12", lambda c: qxfunc.vroc(c["volume"], 12)),
    ("VR 26", lambda c: qxfunc.vr(c["close"], c["volume"], 26)),
    ("VR 1", lambda c: qxfunc.vr(c["close"], c["volume"], 1)),
    ("VRXG 10 5", lambda c: qxfunc.vrxg(c["close"], c["volume"], 10, 5)),
    ("VOLXG 5 1 2.0", lambda c: qxfunc.volxg(c["volume"], 5, 1, 2.0)),
    ("VOLXG 20 0 1.5", lambda c: qxfunc.volxg(c["volume"], 20, 0, 1.5)),
    ("CYOVAR 5 10 20 40", lambda c: qxfunc.cyovar(c["close"], 5, 10, 20, 40)),
    ("CYOVAR 0 1 2 3", lambda c: qxfunc.cyovar(c["close"], 0, 1, 2, 3)),
    ("KSTVAR 0 1 2 3", lambda c: qxfunc.kstvar(c["close"], 0, 1, 2, 3)),
    ("KSTVAR 3 6 9 12", lambda c: qxfunc.kstvar(c["close"], 3, 6, 9, 12)),
    ("DMKI 14", lambda c: qxfunc.dmki(c["high"], c["low"], 14)),
    ("EMA --series close 12", lambda c: qxfunc.ema(c["close"], 12)),
    ("EMA --series volume 5000", lambda c: qxfunc.ema(c["volume"], 5000)),
    ("DMA --series volume 0.3", lambda c: qxfunc.dma(c["volume"], 0.3)),
    ("DMA --series high 1.5", lambda c: qxfunc.dma(c["high"], 1.5)),
    ("DDEXG 1 0 --ext 2.5,0 --data-kind 2",
     lambda c: qxfunc.ddexg(c["volume"], 1, 0, ext=(2.5, 0), data_kind=2)),
    ("DDEXG 2 7 --ext 1,-4.25 --data-kind 2",
     lambda c: qxfunc.ddexg(c["volume"], 2, 7, ext=(1, -4.25), data_kind=2)),
    ("DDEXG 3 0", lambda c: qxfunc.ddexg(c["volume"], 3, 0)),
    ("DDEXG 1 0", lambda c: qxfunc.ddexg(c["volume"], 1)),
]


@pytest.fixture(scope="module")
def qxcalc_table(qxcalc, sample_columns):
    words = [w for label, _ in CASES for w in label.split()]
    header, body, reports = run_qxcalc(qxcalc, words)
    assert header[:2] == ["date", "close"] and len(header) == 2 + len(CASES)
    assert len(reports) == len(CASES)
    assert [row[0] for row in body] == sample_columns["date"]
    columns = {label: qxcalc_column([row[2 + k] for row in body])
               for k, (label, _) in enumerate(CASES)}
    return columns, {label: reports[k] for k, (label, _) in enumerate(CASES)}, header[2:]


@pytest.mark.parametrize("label,function", CASES, ids=[label for label, _ in CASES])
def test_function_gives_qxcalc_bits(qxcalc_table, sample_columns, label, function):
    expected, written = qxcalc_table[0][label]
    actual = function(sample_columns)
    assert actual.dtype == np.float32 and actual.shape == expected.shape
    assert np.array_equal(comparable(actual[written]), comparable(expected[written]))
    # Where nothing was written: numpy's NaN, bit for bit.
    assert np.all(bits(actual[~written]) == 0x7FC00000)


def _call_words(label, columns):
    """call()'s request from qxcalc's words."""
    words = iter(label.split())
    name, params, options = next(words), [], {}
    for word in words:
        if word == "--series":
            params.append(columns[next(words)])
        elif word == "--ext":
            options["ext"] = tuple(float(x) for x in next(words).split(","))
        elif word == "--data-kind":
            options["data_kind"] = int(next(words))
        else:
            params.append(float(word))
    bars = {f: columns[f] for f in ("high", "low", "close", "volume")}
    return qxfunc.call(name, bars, params, **options)


@pytest.mark.parametrize("label", [label for label, _ in CASES])
def test_call_gives_qxcalc_written_positions_and_answers(qxcalc_table, sample_columns, label):
    expected, written = qxcalc_table[0][label]
    outcome = _call_words(label, sample_columns)
    assert np.array_equal(outcome.written, written)
    assert np.array_equal(comparable(outcome.result[written]), comparable(expected[written]))
    assert qxcalc_table[1][label] == f"returned {outcome.returned}, look-back {outcome.lookback}"


def test_frame_matches_qxcalc_column_for_column(qxcalc_table, sample_frame):
    labels = [label for label, _ in CASES]
    table = sample_frame.qx.frame(*labels)
    # Headed as qxcalc heads its columns: MTM(10), EMA(close,12).
    assert list(table.columns) == qxcalc_table[2]
    for label, title in zip(labels, table.columns):
        expected, written = qxcalc_table[0][label]
        column = table[title].to_numpy()
        assert same_bits(column[~written], np.full((~written).sum(), np.nan, np.float32))
        assert np.array_equal(comparable(column[written]), comparable(expected[written]))


def test_pandas_reads_the_sample_as_qxcalc_does(sample_frame, sample_columns):
    # The README's pandas example reads the CSV as doubles; stored as float32
    # they are the very bars qxcalc reads.
    for name in ("high", "low", "close", "volume"):
        assert same_bits(sample_frame[name].to_numpy().astype(np.float32), sample_columns[name])
