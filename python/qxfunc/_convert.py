"""Inputs as the host stores them: one-dimensional, contiguous single
precision, every value rounded to nearest once; parameters likewise."""
import math
import numbers

import numpy as np

try:
    import pandas as pd
except ImportError:  # numpy alone is enough for the functions
    pd = None

FLOAT32 = np.dtype(np.float32)
MAX_BARS = 2**31 - 1


def _check_length(length, what):
    if length > MAX_BARS:
        raise ValueError(f"{what}: {length} values; at most {MAX_BARS} bars fit a request")


_NA = pd.NA if pd is not None else None


def _real_or_missing(value):
    return value is None or value is _NA or (
        isinstance(value, numbers.Real) and not isinstance(value, (bool, np.bool_)))


def _real_array(values, what):
    """Any real numbers as an ndarray of their own dtype, not yet rounded."""
    if pd is not None and isinstance(values, (pd.Series, pd.Index)):
        dtype = values.dtype
        if isinstance(dtype, np.dtype):
            values = values.to_numpy()
        elif pd.api.types.is_bool_dtype(dtype) or not pd.api.types.is_numeric_dtype(dtype):
            raise TypeError(f"{what}: expected real numbers, got a column of {dtype}")
        else:  # a nullable column: missing values become NaN
            return values.to_numpy(dtype=np.float32, na_value=np.nan)
    if pd is not None and isinstance(values, pd.DataFrame):
        raise ValueError(f"{what}: expected one column, got a DataFrame")
    array = values if isinstance(values, np.ndarray) else np.asarray(values)
    kind = array.dtype.kind
    if kind == "O":
        for bad in (v for v in array.flat if not _real_or_missing(v)):
            raise TypeError(f"{what}: expected real numbers, got {bad!r}")
        array = np.array([np.nan if v is None or v is _NA else number(v, what)
                          for v in array.flat], dtype=np.float64).reshape(array.shape)
    elif kind not in "iuf":
        raise TypeError(f"{what}: expected real numbers, got dtype {array.dtype}")
    return array


def column(values, what):
    """`values` as a contiguous float32 ndarray of one dimension."""
    if type(values) is np.ndarray and values.dtype == FLOAT32:
        array = values  # the common case, checked without a copy
    else:
        if isinstance(values, np.ndarray) and values.ndim == 1:
            _check_length(values.shape[0], what)
        array = _real_array(values, what)
    if array.ndim != 1:
        raise ValueError(f"{what}: expected one dimension, got {array.ndim}")
    _check_length(array.shape[0], what)
    if array.dtype != FLOAT32:
        with np.errstate(over="ignore", invalid="ignore"):
            array = array.astype(np.float32)
    elif not (array.flags.c_contiguous and array.flags.aligned):
        # An array unpickled from a buffer may lie at any address.
        array = np.require(array, requirements=["C", "A"])
    return array


def _whole_to_float32(value):
    """An integer rounded to single precision (to nearest, ties to even), as
    the float that holds exactly that value: an integer beyond 2^53 rounded
    to double first might round differently."""
    magnitude = abs(value)
    shift = magnitude.bit_length() - 24
    if shift > 0:
        kept, rest = divmod(magnitude, 1 << shift)
        half = 1 << (shift - 1)
        if rest > half or (rest == half and kept & 1):
            kept += 1
        magnitude = kept << shift
    rounded = math.inf if magnitude >= 2**128 else float(magnitude)
    return rounded if value >= 0 else -rounded


def number(value, what):
    """A parameter as a Python float that the extension stores in single
    precision, the whole value rounded to nearest once."""
    # The usual kinds first, as the checks below would take them.
    if type(value) is float:
        return value
    if type(value) is int:
        return _whole_to_float32(value)
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, numbers.Real):
        raise TypeError(f"{what}: expected a real number, got {value!r}")
    if isinstance(value, numbers.Integral):
        return _whole_to_float32(int(value))
    if isinstance(value, np.floating):  # long double too, without a stop at double
        with np.errstate(over="ignore"):
            return float(np.float32(value))
    if isinstance(value, numbers.Rational) and value.denominator == 1:
        return _whole_to_float32(int(value.numerator))
    if isinstance(value, numbers.Rational):
        # Through a double, a fraction would be rounded twice.
        as_double = float(value)
        if type(value)(as_double) != value:
            raise ValueError(f"{what}: {value!r} is not exactly a double, and rounding it twice "
                             "could change the float32 it gives; give it as a float")
        return float(np.float32(as_double))
    try:
        return float(value)
    except OverflowError:
        return math.inf if value > 0 else -math.inf


def is_series(values):
    return pd is not None and isinstance(values, pd.Series)
