"""pandas: Series in, Series out on the same index with a name; the df.qx
accessor finds its columns by name; frame() takes qxcalc's words."""
import numpy as np
import pandas as pd
import pytest

import qxfunc
from conftest import same_bits

SERIES_RESULTS = [
    (lambda f: qxfunc.vr(f.close, f.volume, 26), "VR(26)"),
    (lambda f: qxfunc.vrxg(f.close, f.volume, 10, 5), "VRXG(10, 5)"),
    (lambda f: qxfunc.volxg(f.volume, 5, 0, 2.0), "VOLXG(5, 0, 2)"),
    (lambda f: qxfunc.dma(f.close, 0.3), "DMA(0.3)"),
    (lambda f: qxfunc.ddexg(f.volume, 1, 0, ext=(2.5, 0), data_kind=2), "DDEXG(1, 0)"),
    (lambda f: qxfunc.mtm(f.close.to_numpy(), 10), None),
    (lambda f: qxfunc.vr(f.close.to_numpy(), f.volume, 26), "VR(26)"),
]


@pytest.mark.parametrize("function,name", SERIES_RESULTS, ids=[n or "ndarray" for _, n in SERIES_RESULTS])
def test_series_keep_their_index_and_get_a_name(sample_frame, function, name):
    result = function(sample_frame)
    if name is None:
        assert type(result) is np.ndarray
        return
    assert isinstance(result, pd.Series) and result.name == name
    assert result.index.equals(sample_frame.index) and result.dtype == np.float32


def test_series_with_different_indexes_are_refused(sample_frame):
    with pytest.raises(ValueError, match="index differs"):
        qxfunc.vr(sample_frame.close, sample_frame.volume[::-1], 26)


@pytest.fixture
def oddly_named(sample_frame):
    frame = sample_frame.rename(columns={"close": "CLOSE", "high": "High", "low": "low",
                                         "volume": "Volume"})
    frame["Adj Close"] = frame["CLOSE"] * 0.5
    return frame


ACCESSOR = [
    (lambda q: q.mtm(10), lambda f: qxfunc.mtm(f.close, 10)),
    (lambda q: q.mtm(10, adjusted=True), lambda f: qxfunc.mtm(f.close * 0.5, 10)),
    (lambda q: q.vr(26), lambda f: qxfunc.vr(f.close, f.volume, 26)),
    (lambda q: q.dmki(14), lambda f: qxfunc.dmki(f.high, f.low, 14)),
    (lambda q: q.ema(12), lambda f: qxfunc.ema(f.close, 12)),
    (lambda q: q.ema(12, column="volume"), lambda f: qxfunc.ema(f.volume, 12)),
    (lambda q: q.dma(0.5, adjusted=True), lambda f: qxfunc.dma(f.close * 0.5, 0.5)),
    (lambda q: q.ddexg(3), lambda f: qxfunc.ddexg(f.volume, 3)),
]


@pytest.mark.parametrize("through_accessor,direct", ACCESSOR)
def test_accessor_finds_columns_in_any_case(oddly_named, sample_frame, through_accessor, direct):
    result, expected = through_accessor(oddly_named.qx), direct(sample_frame)
    assert result.name == expected.name and result.index.equals(oddly_named.index)
    assert same_bits(result.to_numpy(), expected.to_numpy())


def test_accessor_names_a_missing_or_ambiguous_column(sample_frame):
    with pytest.raises(KeyError, match="no column 'Adj Close'"):
        sample_frame.qx.mtm(10, adjusted=True)
    with pytest.raises(KeyError, match="no column 'volume'"):
        sample_frame.drop(columns="volume").qx.vr(26)
    both = sample_frame.assign(Close=sample_frame.close)
    assert both.qx.mtm(5).equals(sample_frame.qx.mtm(5))  # the exact label first
    with pytest.raises(ValueError, match="several columns could be 'close'"):
        both.rename(columns={"close": "CLOSE"}).qx.mtm(5)


def test_frame_short_form_and_several_in_one_text(sample_frame):
    table = sample_frame.qx.frame("ema 12 DMA --series volume 0.3", "VOLXG 5 0 2.0")
    assert list(table.columns) == ["EMA(close,12)", "DMA(volume,0.3)", "VOLXG(5,0,2)"]
    assert same_bits(table["EMA(close,12)"].to_numpy(), qxfunc.ema(sample_frame.close, 12).to_numpy())
    assert same_bits(table.iloc[:, 1].to_numpy(), qxfunc.dma(sample_frame.volume, 0.3).to_numpy())
    assert table.index.equals(sample_frame.index)
    assert qxfunc.frame(sample_frame, "MTM 10").equals(sample_frame.qx.frame("MTM 10"))
    assert qxfunc.frame(sample_frame, ["MTM 10", "VR 26"]).equals(
        sample_frame.qx.frame("MTM 10 VR 26"))
    # Columns of one block of the DataFrame, each read by several indicators.
    several = qxfunc.frame(sample_frame, "EMA --series high 12", "EMA 12", "MTM 12", "VR 12")
    for label, alone in [("EMA(high,12)", qxfunc.ema(sample_frame.high, 12)),
                         ("EMA(close,12)", qxfunc.ema(sample_frame.close, 12)),
                         ("MTM(12)", qxfunc.mtm(sample_frame.close, 12)),
                         ("VR(12)", qxfunc.vr(sample_frame.close, sample_frame.volume, 12))]:
        assert same_bits(several[label].to_numpy(), alone.to_numpy()), label


@pytest.mark.parametrize("words,text", [
    (["MTM"], "MTM takes N, got 'MTM'"),
    (["MTM 10 20"], "one parameter too many"),
    (["10"], "unknown indicator"),
    (["VR 2x"], "'2x': not a number"),
    (["EMA --series"], "'--series': needs a value"),
    (["MTM --series close 3"], "MTM takes no series; its parameters are N"),
    (["MTM 10 --chart"], "'--chart': unknown option"),
    (["DDEXG 1 0 --data-kind 1.5"], "32-bit whole number"),
    (["DDEXG 1 0 --ext 1"], "two numbers"),
    ([], "no indicator given"),
])
def test_frame_names_bad_words(sample_frame, words, text):
    with pytest.raises(ValueError, match=text):
        sample_frame.qx.frame(*words)


def test_call_takes_a_dataframe_of_bars(oddly_named, sample_frame):
    outcome = qxfunc.call("VR", oddly_named, [26])
    assert same_bits(outcome.result[outcome.written], qxfunc.vr(sample_frame.close,
                                                                sample_frame.volume, 26)[26:])
    assert outcome.written[26:].all() and not outcome.written[:26].any()
