"""QxFunc's indicators for numpy and pandas, computed by the plug-in's own
routines: the same bits as in the chart.

Each function takes numpy arrays, lists or pandas Series of real numbers
(stored as float32, rounded to nearest, as the host stores its bars) and
returns a float32 array of the same length, NaN where the routine wrote
nothing; given a Series, a Series on its index named like "VR(26)".

    >>> import numpy, pandas, qxfunc
    >>> qxfunc.mtm(numpy.array([10, 11, 12, 13]), 2)
    array([       nan,        nan, 120.      , 118.181816], dtype=float32)
    >>> qxfunc.vr(pandas.Series([10, 11, 10.5, 12]), [900, 1200, 800, 1500], 2)
    0      NaN
    1      NaN
    2    150.0
    3    187.5
    Name: VR(2), dtype: float32
    >>> qxfunc.mtm([1, 2, 3], 0)
    Traceback (most recent call last):
    ...
    qxfunc.RefusedError: MTM: the period N must be at least 1; got 0
"""
from . import _core
from ._functions import (Call, RefusedError, call, cyovar, ddexg, dma, dmki, ema, kstvar,
                         first_index, lookback, mtm, volxg, vr, vrxg, vroc, written_range)
from ._table import INDICATORS, Indicator, Parameter
from ._warnings import FractionalWarning, MissingValueWarning, QxWarning
from ._convert import MAX_BARS
from ._columns import find_column
from ._frame import frame
from ._words import parse_words
from ._symbols import by_symbol
from ._read import read_csv
from ._stream import Change, Stream

__all__ = ["INDICATORS", "Indicator", "Parameter", "RefusedError", "Call", "MAX_BARS",
           "QxWarning", "FractionalWarning", "MissingValueWarning",
           "call", "lookback", "first_index", "written_range", "frame", "Stream", "Change",
           "by_symbol", "read_csv", "find_column", "parse_words",
           "mtm", "vroc", "vr", "vrxg", "volxg", "cyovar", "kstvar", "dmki", "ema", "dma",
           "ddexg"]
__version__ = _core.VERSION

for _public in (Call, RefusedError, Indicator, Parameter, Stream, Change, QxWarning,
                FractionalWarning, MissingValueWarning):
    _public.__module__ = __name__
del _public
