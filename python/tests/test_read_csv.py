"""qxfunc.read_csv over the table of input files that qxcalc reads as
well (tests/reading): the same values to the bit, the same dates and
warnings, the same messages in the keyword arguments' words."""
import sys
import warnings

import numpy as np
import pandas as pd
import pytest

import qxfunc
from conftest import REPO

sys.path.insert(0, str(REPO / "tests" / "reading"))
import table  # noqa: E402

CASES = table.cases()


def keywords(options):
    out = {}
    for name in ("newest_first", "date_format", "missing", "price", "map"):
        if name in options:
            out[name] = options[name]
    if options.get("thousands"):
        out["thousands"] = ","
    if options.get("decimal_comma"):
        out["decimal"] = ","
    return out


@pytest.mark.parametrize("case", CASES, ids=[c["name"] for c in CASES])
def test_table(case, monkeypatch):
    monkeypatch.chdir(table.FILES)
    options = keywords(case.get("options", {}))
    if "error" in case:
        with pytest.raises(ValueError) as raised:
            qxfunc.read_csv(case["file"], **options)
        assert str(raised.value) == table.worded(case["error"], table.PYTHON_NAMES)
        return
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        frame = qxfunc.read_csv(case["file"], **options)
    said = [str(w.message) for w in caught]
    for line in case.get("warnings", []):
        assert table.worded(line, table.PYTHON_NAMES) in said
    for role, values in case["columns"].items():
        column = frame[role].to_numpy()
        assert column.dtype == np.float32
        assert list(column.view(np.uint32)) == [table.bits(v) for v in values], role
        # The functions take the column as read: EMA over one bar is the value.
        if "nan" not in values:
            assert list(qxfunc.ema(column, 1).view(np.uint32)) == list(column.view(np.uint32))
    if "dates" in case:
        assert list(frame.iloc[:, 0]) == case["dates"]
    if "instants" in case:
        assert list(frame.index.asi8 // 1_000_000) == case["instants"]
        assert (frame.index.tz is not None) == bool(case.get("zone"))


def test_keyword_arguments_checked():
    path = table.FILES + "/offsets.csv"
    for kwargs, message in [
            ({"missing": "zero"}, "missing='zero': needs 'nan', 'previous', 'drop' or 'error'"),
            ({"date_format": "%H:%M"}, "date_format='%H:%M': needs the order of the year"),
            ({"decimal": ";"}, "decimal=';': needs '.' or ','"),
            ({"thousands": ".", "decimal": "."}, "thousands='.' is the decimal mark as well")]:
        with pytest.raises(ValueError, match=message.replace("(", r"\(").replace("[", r"\[")):
            qxfunc.read_csv(path, **kwargs)


def test_no_date_column_reads_in_the_order_given(tmp_path):
    path = tmp_path / "bars.csv"
    path.write_text("close,volume\n3,1.5K\n1,2\n")
    frame = qxfunc.read_csv(path)
    assert isinstance(frame.index, pd.RangeIndex)
    assert list(frame["close"]) == [3.0, 1.0]
    assert list(frame["volume"]) == [1500.0, 2.0]


def test_roles_of_column_names():
    from qxfunc import _core
    assert _core.find_roles(["<DATE>", "<CLOSE>", "Vol."], []) == {
        "date": 0, "close": 1, "volume": 2}
    assert _core.find_roles(["Date", "Price", "Open"], []) == {
        "date": 0, "close": 1, "open": 2}
    assert _core.find_roles(["Date", "Close", "Adj Close"], [("close", "Adj Close")]) == {
        "date": 0, "close": 2}
    with pytest.raises(ValueError, match=r"a second close column, after 'Close'; "
                                         r"map=\{'close': 'COLUMN'\} picks one"):
        _core.find_roles(["Close", "<CLOSE>"], [])
