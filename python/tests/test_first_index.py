"""first_index and written_range against the positions that the routines
actually write over random bars, for every indicator."""
import numpy as np
import pytest

import qxfunc

CASES = [
    ("MTM", (10,), {}), ("MTM", (3.9,), {}), ("VROC", (7,), {}), ("VR", (26,), {}),
    ("VRXG", (5, 3), {}), ("VOLXG", (10, 0, 1.0), {}), ("VOLXG", (10, 2, 1.5), {}),
    ("VOLXG", (10, -3, 1.0), {}), ("VOLXG", (4, -9, 1.0), {}),
    ("CYOVAR", (10, 15, 20, 30), {}), ("KSTVAR", (2, 3, 5, 8), {}), ("DMKI", (14,), {}),
    ("EMA", (12,), {}), ("DMA", (0.3,), {}),
    ("DDEXG", (1, 0), {"data_kind": 2, "ext": (2.5, 0)}), ("DDEXG", (3,), {}),
    ("DDEXG", (7, 0), {"data_kind": 2}), ("DDEXG", (1,), {}),
]


def written(name, params, options, count, rng):
    bars = {f: rng.uniform(1, 100, count).astype(np.float32)
            for f in ("high", "low", "close", "volume")}
    indicator = qxfunc.INDICATORS[name]
    numbers = list(params) + ([0] if name == "DDEXG" and len(params) == 1 else [])
    slots = ([bars["close"]] if indicator.parameters[0].series else []) + numbers
    extra = {k: v for k, v in options.items() if k in ("ext", "data_kind")}
    return np.flatnonzero(qxfunc.call(name, bars, slots, **extra).written)


@pytest.mark.parametrize("name,params,options", CASES, ids=lambda c: str(c))
@pytest.mark.parametrize("count", [0, 1, 5, 29, 30, 31, 80])
def test_positions_written_are_the_range(name, params, options, count):
    if count == 0 and name in ("EMA", "DMA"):
        with pytest.raises(qxfunc.RefusedError, match="needs at least one bar"):
            qxfunc.first_index(name, *params, bars=count)
        return
    positions = written(name, params, options, count, np.random.default_rng(count))
    span = qxfunc.written_range(name, *params, bars=count, **options)
    assert list(positions) == list(span)
    first = qxfunc.first_index(name, *params, bars=count, **options)
    assert first == (positions[0] if positions.size else None)
    # Over any number of bars: the same first index, -1 for the last bar.
    general = qxfunc.first_index(name, *params, **options)
    if positions.size and general != -1:
        assert general == first


def test_first_index_and_lookback_differ_as_documented():
    assert (qxfunc.first_index("MTM", 10), qxfunc.lookback("MTM", 10)) == (10, 9)
    assert (qxfunc.first_index("VOLXG", 10, 0, 1), qxfunc.lookback("VOLXG", 10, 0, 1)) == (10, -1)
    assert qxfunc.first_index("CYOVAR", 10, 15, 20, 30) == 30
    assert qxfunc.first_index("MTM", 10, bars=np.zeros(10)) is None  # a series counts its bars
    assert qxfunc.first_index("DDEXG", 3) == -1


@pytest.mark.parametrize("call,error,message", [
    (lambda: qxfunc.first_index("MTM", 0), qxfunc.RefusedError,
     "MTM: the period N must be at least 1; got 0"),
    (lambda: qxfunc.first_index("MTM"), TypeError, r"first_index\('MTM', ...\) takes N; got 0"),
    (lambda: qxfunc.first_index("MTM", 10, data_kind=2), TypeError, "no option data_kind"),
    (lambda: qxfunc.written_range("VR", 5, bars=-1), ValueError, "bars: between 0 and"),
    (lambda: qxfunc.first_index("XYZ", 5), ValueError, "unknown indicator 'XYZ'"),
])
def test_first_index_refusals(call, error, message):
    with pytest.raises(error, match=message):
        call()
