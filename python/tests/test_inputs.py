"""What the functions take: any real dtype stored as float32 by rounding to
nearest once, lists and pandas columns; and clear errors for the rest,
raised before anything is computed."""
from fractions import Fraction

import numpy as np
import pandas as pd
import pytest

import qxfunc
from conftest import same_bits

ONE = 1.0
HALF_ULP = 2.0**-24  # half a float32 unit in the last place at 1.0
FLOAT32_MAX = float(np.finfo(np.float32).max)


def test_float64_is_rounded_to_nearest_ties_to_even():
    # DMA with W = 1 gives its first value back.
    for given, expected in [(ONE + HALF_ULP, 1.0),                     # tie: to even, down
                            (ONE + 3 * HALF_ULP, ONE + 4 * HALF_ULP),  # tie: to even, up
                            (ONE + HALF_ULP + 2.0**-40, ONE + 2 * HALF_ULP),
                            (-(ONE + 3 * HALF_ULP), -(ONE + 4 * HALF_ULP)),
                            (FLOAT32_MAX + 2.0**102, FLOAT32_MAX),  # below the tie
                            (FLOAT32_MAX + 2.0**103, np.inf),       # the tie: to even
                            (1e300, np.inf), (-1e300, -np.inf), (1e-50, 0.0), (-1e-50, -0.0),
                            (np.nan, np.nan)]:
        assert same_bits(qxfunc.dma(np.array([given]), 1), [expected]), given


def test_bar_fields_are_rounded_the_same_way():
    # DDEXG with C = 3 stores the last bar's volume at the last position.
    for value, expected in [(2**24 + 1, 2.0**24), (2**24 + 3, 2.0**24 + 4),
                            (ONE + 3 * HALF_ULP, ONE + 4 * HALF_ULP), (np.uint64(2**63 + 1), 2.0**63)]:
        volume = np.array([7, value], dtype=np.asarray(value).dtype)
        assert qxfunc.ddexg(volume, 3)[-1] == np.float32(expected)


@pytest.mark.parametrize("dtype", [np.float64, np.float16, np.longdouble, np.int64, np.int32,
                                   np.uint16, ">f4"])
def test_every_real_dtype_gives_the_bits_of_its_float32_values(sample_columns, dtype):
    close = sample_columns["close"].astype(dtype)
    volume = sample_columns["volume"].astype(dtype) if np.dtype(dtype).itemsize > 2 \
        else sample_columns["volume"]
    close32, volume32 = close.astype(np.float32), volume.astype(np.float32)
    assert same_bits(qxfunc.vr(close, volume, 26), qxfunc.vr(close32, volume32, 26))
    assert same_bits(qxfunc.ema(close, 12), qxfunc.ema(close32, 12))


def test_lists_strided_arrays_and_nullable_columns():
    values = [10, 11, 12.5, 13, 12, 14]
    expected = qxfunc.mtm(np.array(values, np.float32), 2)
    assert same_bits(qxfunc.mtm(values, 2), expected)
    assert same_bits(qxfunc.mtm(np.repeat(values, 2)[::2], 2), expected)
    assert same_bits(qxfunc.mtm(np.array(values, object), 2), expected)
    with_gap = pd.Series([10, None, 12, 13], dtype="Int64")
    assert same_bits(qxfunc.mtm(with_gap, 1).to_numpy(),
                     qxfunc.mtm(np.array([10, np.nan, 12, 13], np.float32), 1))


def test_parameters_are_stored_as_float32():
    close = np.linspace(10, 20, 50, dtype=np.float32)
    # 0.1 as a double is not a float32: the routine sees float32(0.1).
    assert same_bits(qxfunc.dma(close, 0.1), qxfunc.dma(close, np.float32(0.1)))
    assert same_bits(qxfunc.mtm(close, np.int64(3)), qxfunc.mtm(close, 3.0))
    with pytest.raises(qxfunc.RefusedError, match="got inf, taken as -2147483648"):
        qxfunc.mtm(close, 10**400)


CLOSE = np.arange(1, 9, dtype=np.float32)
HUGE = np.lib.stride_tricks.as_strided(np.zeros(1, np.float32), shape=(2**31,), strides=(0,))

BAD_INPUTS = [
    (lambda: qxfunc.mtm(["a", "b", "c"], 1), TypeError, "expected real numbers"),
    (lambda: qxfunc.mtm([True, False, True], 1), TypeError, "expected real numbers"),
    (lambda: qxfunc.mtm(CLOSE + 1j, 1), TypeError, "expected real numbers"),
    (lambda: qxfunc.mtm(np.array([1, "x"], object), 1), TypeError, "got 'x'"),
    (lambda: qxfunc.mtm(np.array([1, True], object), 1), TypeError, "got True"),
    (lambda: qxfunc.mtm(pd.Series(["1", "2"]), 1), TypeError, "expected real numbers"),
    (lambda: qxfunc.mtm(pd.Series([1, 2], dtype="category"), 1), TypeError, "category"),
    (lambda: qxfunc.mtm(np.zeros((2, 4)), 1), ValueError, "one dimension"),
    (lambda: qxfunc.mtm(5.0, 1), ValueError, "one dimension"),
    (lambda: qxfunc.mtm(pd.DataFrame({"close": CLOSE}), 1), ValueError, "DataFrame"),
    (lambda: qxfunc.vr(CLOSE, CLOSE[:5], 2), ValueError, "volume: 5 values, but close has 8"),
    (lambda: qxfunc.mtm(HUGE, 1), ValueError, "at most 2147483647 bars"),
    (lambda: qxfunc.mtm(CLOSE, "10"), TypeError, "expected a real number"),
    (lambda: qxfunc.mtm(CLOSE, None), TypeError, "expected a real number"),
    (lambda: qxfunc.mtm(CLOSE, True), TypeError, "expected a real number"),
    (lambda: qxfunc.ddexg(CLOSE, 1, base=CLOSE[:3]), ValueError, "base: 3 values"),
    (lambda: qxfunc.ddexg(CLOSE, 1, data_kind=2.0), TypeError, "whole number"),
    (lambda: qxfunc.ddexg(CLOSE, 1, ext=(1,)), TypeError, "two numbers"),
    (lambda: qxfunc.call("MTM", {"close": CLOSE}, [CLOSE[:4]]), ValueError, "param1: 4 values"),
    (lambda: qxfunc.call("MTM", {"close": CLOSE}, [3], param1_start=2**31), ValueError,
     "32-bit"),
    (lambda: qxfunc.call("EMA", {"close": CLOSE}, [5.0, 3], param1_start=0), ValueError,
     "param1_start 0 marks param1 as a series, but param1 is a number"),
    (lambda: qxfunc.call("MTM", {"open": CLOSE}, [3]), ValueError, "unknown field 'open'"),
    (lambda: qxfunc.call("MTM", {"close": CLOSE}, [1, 2, 3, 4, 5]), ValueError, "at most four"),
    (lambda: qxfunc.call("XYZ", {"close": CLOSE}, [1]), ValueError, "unknown indicator"),
    (lambda: qxfunc.lookback("VRXG", 10), TypeError, "takes N M"),
]


@pytest.mark.parametrize("request_,error,text", BAD_INPUTS, ids=[t for _, _, t in BAD_INPUTS])
def test_bad_input_is_named_before_anything_is_computed(request_, error, text):
    with pytest.raises(error, match=text):
        request_()
    assert not issubclass(error, qxfunc.RefusedError)


def test_inputs_are_never_changed(sample_columns):
    columns = {k: sample_columns[k].copy() for k in ("high", "low", "close", "volume")}
    base = np.ones(len(columns["volume"]), np.float32)
    qxfunc.ddexg(columns["volume"], 1, ext=(2.5, 0), data_kind=2, base=base)
    qxfunc.call("EMA", columns, [columns["close"], 12], result=base)
    qxfunc.vr(columns["close"], columns["volume"], 26)
    assert np.all(base == 1)
    for name, values in columns.items():
        assert same_bits(values, sample_columns[name])


def test_ddexg_adds_to_its_base():
    volume = np.array([5, 6, 7, 8], np.float32)
    base = np.array([1, 2, 3, 4], np.float32)
    assert np.array_equal(qxfunc.ddexg(volume, 1, ext=(0.5, 9), data_kind=2, base=base),
                          [1.5, 2.5, 3.5, 4.5])
    assert np.array_equal(qxfunc.ddexg(volume, 3, base=base), [1, 2, 3, 8])
    # C >= 3 stores the last volume at the last position, whatever was there.
    # Without a base it starts from zeros, and what it did not write is NaN.
    assert same_bits(qxfunc.ddexg(volume, 3), [np.nan, np.nan, np.nan, 8])


WHOLE_TO_FLOAT32 = [
    (2**24 + 1, 2.0**24),                          # tie: to even, down
    (2**24 + 3, 2.0**24 + 4),                      # tie: to even, up
    (2**60 + 2**36 + 1, 2.0**60 + 2**37),          # just above the tie; through double it
    (2**60 + 2**36, 2.0**60),                      #   would round to the tie, then down
    (-(2**62 + 2**38 + 1), -(2.0**62 + 2**39)),
    (2**100 + 2**76 + 1, 2.0**100 + 2**77),        # the same beyond 64 bits
    (2**128 - 2**103 - 1, float(np.finfo(np.float32).max)),
    (2**128 - 2**103, np.inf),                     # tie: to even, which is infinity
    (10**400, np.inf),
    (-(10**400), -np.inf),
]


@pytest.mark.parametrize("whole,expected", WHOLE_TO_FLOAT32)
def test_whole_parameters_are_rounded_once(whole, expected):
    # DDEXG with C = 1 and data kind 2 adds extValue1 to zeros: the value
    # comes back as the routine stored it.
    volume = np.ones(2, np.float32)
    result = qxfunc.ddexg(volume, 1, ext=(whole, 0), data_kind=2)
    assert same_bits(result, [expected, expected])
    if abs(whole) < 2**63:  # numpy's integer scalars likewise
        assert same_bits(qxfunc.ddexg(volume, 1, ext=(np.int64(whole), 0), data_kind=2), result)


ABOVE_2_53 = 2**54 + 2**30 + 1  # to float32: 2^54 + 2^31; through a double first: 2^54


@pytest.mark.parametrize("given,expected", [
    (ABOVE_2_53, 2.0**54 + 2.0**31),
    (-ABOVE_2_53, -(2.0**54 + 2.0**31)),
    (np.int64(ABOVE_2_53), 2.0**54 + 2.0**31),
    (np.uint64(2**64 - 1), 2.0**64),
    (np.longdouble(2**54) + np.longdouble(2**30) + 1, 2.0**54 + 2.0**31),
    (10**400, np.inf),
    (Fraction(ABOVE_2_53), 2.0**54 + 2.0**31),
    (Fraction(1, 4), 0.25),
], ids=["int", "negative int", "int64", "uint64", "long double", "beyond float32",
        "whole fraction", "exact fraction"])
def test_parameters_beyond_double_are_rounded_once_to_float32(given, expected):
    # DDEXG with data kind 2 and C = 1 adds extValue1 to zeros: the stored value.
    assert qxfunc.ddexg([1.0], 1, 0, ext=(given, 0), data_kind=2)[0] == np.float32(expected)


def test_a_fraction_that_a_double_would_round_is_refused():
    with pytest.raises(ValueError, match="is not exactly a double"):
        qxfunc.ema([1.0, 2.0], Fraction(1, 3))
