"""Frames as users hold them: a datetime index in any order, missing
values, fractional whole parameters, and columns (field, ticker) of one or
several tickers."""
import warnings

import numpy as np
import pandas as pd
import pytest

import qxfunc
from conftest import same_bits

DATES = pd.date_range("2024-01-01", periods=6)
CLOSE = [10.0, 11.0, 12.5, 12.0, 13.0, 12.75]


@pytest.mark.parametrize("index,message", [
    (DATES[::-1], "runs newest first"),
    (DATES[[0, 2, 1, 3, 4, 5]], "is not in order"),
    (pd.DatetimeIndex([DATES[0], pd.NaT, *DATES[2:]]), "missing dates"),
])
@pytest.mark.parametrize("compute", [
    lambda s: qxfunc.mtm(s, 2),
    lambda s: s.to_frame("close").qx.ema(3),
    lambda s: qxfunc.frame(s.to_frame("close"), "MTM 2"),
])
def test_a_datetime_index_out_of_order_is_refused(index, message, compute):
    with pytest.raises(ValueError, match=f"{message}.*sort_index|{message}"):
        compute(pd.Series(CLOSE, index=index))


def test_an_index_not_of_dates_is_taken_as_given():
    series = pd.Series(CLOSE, index=[5, 3, 9, 1, 0, 2])
    assert same_bits(qxfunc.mtm(series, 2).to_numpy(), qxfunc.mtm(np.array(CLOSE), 2))


GAP = np.array([10.0, 11.0, np.nan, 12.0, 13.0, 12.5], np.float32)


@pytest.mark.parametrize("missing,expected", [
    ("nan", np.concatenate([qxfunc.ema(GAP[:2], 2), np.full(4, np.nan, np.float32)])),
    ("previous", qxfunc.ema(np.array([10, 11, 11, 12, 13, 12.5], np.float32), 2)),
    ("drop", np.insert(qxfunc.ema(np.delete(GAP, 2), 2), 2, np.nan)),
])
def test_missing_values_as_qxcalc_takes_them(missing, expected):
    series = pd.Series(GAP, index=DATES)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", qxfunc.MissingValueWarning)
        result = qxfunc.ema(series, 2, missing=missing)
        on_frame = series.to_frame("close").qx.ema(2, missing=missing)
    assert result.index.equals(DATES)
    assert same_bits(result.to_numpy(), expected) and same_bits(on_frame.to_numpy(), expected)


def test_drop_leaves_out_rows_where_any_input_is_missing():
    close = np.array([10, 11, 12, 11, 13, 14], np.float32)
    volume = np.array([5, np.nan, 7, 8, 9, 10], np.float32)
    bars = pd.DataFrame({"close": close, "volume": volume}, index=DATES)
    kept = [0, 2, 3, 4, 5]
    expected = np.full(6, np.nan, np.float32)
    expected[kept] = qxfunc.vr(close[kept], volume[kept], 2)
    assert same_bits(qxfunc.vr(close, volume, 2, missing="drop"), expected)
    # frame() leaves the row out of every indicator, as qxcalc does.
    table = qxfunc.frame(bars, "VR 2", "MTM 1", missing="drop")
    assert same_bits(table.iloc[:, 0].to_numpy(), expected)
    assert np.isnan(table.iloc[1, 1]) and table.iloc[2, 1] == np.float32(120)


def test_missing_value_warning_names_the_first_gap_once():
    with pytest.warns(qxfunc.MissingValueWarning) as caught:
        qxfunc.ema(pd.Series(GAP, index=DATES), 2)
    assert [str(w.message) for w in caught] == [
        "EMA(2): the missing value at position 2 (2024-01-03 00:00:00) makes every later value "
        "NaN; missing='previous' carries the value before it forward, missing='drop' leaves it out"]
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        qxfunc.ema(GAP[:2], 2)  # no later value to spoil
        qxfunc.mtm(GAP, 1)      # the others skip a gap


def test_unknown_missing_policy_is_refused():
    with pytest.raises(ValueError, match="missing: one of 'nan', 'previous', 'drop'; got 'zero'"):
        qxfunc.mtm(CLOSE, 2, missing="zero")


@pytest.mark.parametrize("compute,message", [
    (lambda: qxfunc.mtm(np.array(CLOSE, np.float32), 2.5), "MTM(2.5): the period N 2.5 is taken as 2"),
    (lambda: qxfunc.volxg(CLOSE, 3, 0.5, 1.5), "VOLXG(3, 0.5, 1.5): the shift S 0.5 is taken as 0"),
    (lambda: qxfunc.frame(pd.DataFrame({"close": CLOSE}), "MTM 2.5"),
     "MTM(2.5): the period N 2.5 is taken as 2"),
])
def test_fractional_whole_parameter_warns_as_qxcalc(compute, message):
    with pytest.warns(qxfunc.FractionalWarning) as caught:
        compute()
    assert [str(w.message) for w in caught] == [message]
    assert caught[0].filename == __file__  # points at the caller's line


def test_real_parameters_and_whole_values_do_not_warn():
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        qxfunc.dma(CLOSE, 0.5), qxfunc.volxg(CLOSE, 3, 0, 1.5), qxfunc.mtm(CLOSE, 2.0)


def wide(tickers, field_first=True):
    """A downloader's frame: columns (field, ticker), a ticker listed late."""
    rng = np.random.default_rng(7)
    columns = {}
    for k, ticker in enumerate(tickers):
        close = 100 + rng.standard_normal(40).cumsum()
        volume = rng.integers(1000, 5000, 40).astype(float)
        high, low = close + 1, close - 1
        if k == 1:
            close[:5] = high[:5] = low[:5] = volume[:5] = np.nan
        for field, values in (("Close", close), ("High", high), ("Low", low), ("Volume", volume)):
            columns[(field, ticker) if field_first else (ticker, field)] = values
    frame = pd.DataFrame(columns, index=pd.date_range("2024-01-01", periods=40))
    frame.columns.names = ["Price", "Ticker"] if field_first else ["Ticker", "Price"]
    return frame


WORDS = ("MTM 3", "VR 5", "EMA 4")


@pytest.mark.parametrize("field_first", [True, False])
def test_several_tickers_give_columns_indicator_ticker_as_by_symbol(field_first):
    bars = wide(["AAA", "BBB", "CCC"], field_first)
    table = qxfunc.frame(bars, *WORDS)
    labels = list(qxfunc.frame(bars.xs("AAA", axis=1, level="Ticker"), *WORDS).columns)
    assert list(table.columns) == [(w, t) for w in labels for t in ("AAA", "BBB", "CCC")]
    long = bars.stack(level="Ticker").reset_index()
    expected = qxfunc.by_symbol(long, *WORDS, symbol="Ticker")
    for ticker in ("AAA", "BBB", "CCC"):
        rows = (long["Ticker"] == ticker).to_numpy()
        dates = long.loc[rows, "level_0"]
        for label in labels:
            ours = table[(label, ticker)].reindex(dates).to_numpy()
            assert same_bits(ours, expected.loc[rows, label].to_numpy()), (ticker, label)
    # Before its first bar a ticker has no values.
    assert table[("MTM(3)" if "MTM(3)" in labels else labels[0], "BBB")].iloc[:5].isna().all()
    accessor = bars.qx.vr(5)
    assert same_bits(accessor.to_numpy(), table.xs(labels[1], axis=1, level=0).to_numpy())


@pytest.mark.parametrize("field_first", [True, False])
def test_one_ticker_is_read_directly(field_first):
    bars = wide(["AAA"], field_first)
    flat = bars.xs("AAA", axis=1, level="Ticker")
    assert same_bits(bars.qx.ema(4).to_numpy(), flat.qx.ema(4).to_numpy())
    assert bars.qx.ema(4).index.equals(bars.index)
    assert list(qxfunc.frame(bars, *WORDS).columns) == list(qxfunc.frame(flat, *WORDS).columns)


def test_two_levels_without_bar_fields_are_refused():
    bars = pd.DataFrame([[1.0, 2.0]], columns=pd.MultiIndex.from_tuples([("a", "x"), ("b", "y")]))
    with pytest.raises(ValueError, match="neither level holds the bar fields"):
        bars.qx.mtm(1)
