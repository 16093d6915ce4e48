"""One function per indicator, the look-back query and the raw call."""
from typing import NamedTuple

import numpy as np

from . import _core
from ._convert import column, is_series, number, pd
from ._table import INDICATORS, find

_FIELDS = ("high", "low", "close", "volume")
_INT32 = (-2**31, 2**31 - 1)


class RefusedError(ValueError):
    """The routine refused the request (it returned -1 without writing).
    The message is the host layer's sentence, "MTM: the period N must be at
    least 1; got 0"; `indicator` names the routine, `reason` is the sentence
    without the name, `lookback` the look-back query's answer."""

    def __init__(self, sentence, indicator, lookback):
        super().__init__(sentence)
        self.indicator = indicator
        self.reason = sentence[len(indicator) + 2:]
        self.lookback = lookback


class Call(NamedTuple):
    returned: int            # the routine's return value
    lookback: int            # the look-back query's answer on the same request
    result: np.ndarray       # float32, what result held after the call
    written: np.ndarray      # bool, the positions the routine wrote


def _label(indicator, numbers):
    text = ", ".join(_number_text(x) for x in numbers)
    return f"{indicator.name}({text})"


def _number_text(x):
    if type(x) is float and x.is_integer() and abs(x) <= 2**24:
        return str(int(x))  # a float32 already: most periods
    with np.errstate(over="ignore"):
        value = np.float32(x)
    if value.is_integer() and abs(value) < 2**53:
        return str(int(value))
    return str(value)


def _whole32(value, what):
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, (int, np.integer)):
        raise TypeError(f"{what}: expected a whole number, got {value!r}")
    if not _INT32[0] <= value <= _INT32[1]:
        raise ValueError(f"{what}: must be a 32-bit whole number; got {value}")
    return int(value)


def _ext_pair(ext):
    try:
        first, second = ext
    except (TypeError, ValueError):
        raise TypeError(f"ext: expected two numbers (extValue1, extValue2), got {ext!r}") from None
    return number(first, "ext"), number(second, "ext")


class _Columns:
    """The array arguments of one call as float32, checked for one length,
    with the pandas index of the first Series among them."""

    def __init__(self, named):
        self.arrays = {}
        self.index = None
        self.count = None
        series_name = None
        for what, values in named:
            if is_series(values):
                if self.index is None:
                    self.index, series_name = values.index, what
                elif not values.index.equals(self.index):
                    raise ValueError(f"{what}: its index differs from that of {series_name}")
            array = column(values, what)
            if self.count is None:
                self.count, first = array.shape[0], what
            elif array.shape[0] != self.count:
                raise ValueError(f"{what}: {array.shape[0]} values, but {first} has {self.count}")
            self.arrays[what] = array

    def field(self, name):
        return self.arrays.get(name)


def _compute(indicator, columns, slots, *, param1_start=None, ext=(0.0, 0.0), data_kind=0,
             initial=None, want_written=False):
    count = columns.count or 0
    returned, lookback, result, written, sentence = _core.compute(
        indicator.index, count, columns.field("high"), columns.field("low"),
        columns.field("close"), columns.field("volume"), tuple(slots), param1_start,
        ext[0], ext[1], data_kind, initial, want_written)
    if sentence is not None:
        raise RefusedError(sentence, indicator.name, lookback)
    return returned, lookback, result, written


def _wrap(result, columns, indicator, numbers):
    if columns.index is not None:
        return pd.Series(result, index=columns.index, name=_label(indicator, numbers), copy=False)
    return result


_BY_NAME = dict(INDICATORS)


def _indicator(name, inputs, numbers):
    """The plain function of indicator `name`: `inputs` in the order of its
    `inputs`, then its number parameters."""
    indicator = _BY_NAME[name]
    # float32 ndarrays and Python numbers go straight through; the rest is
    # converted first.
    answer = _core.run_plain(indicator.index, inputs, numbers)
    if answer is not None:
        if type(answer) is tuple:
            raise RefusedError(answer[0], name, answer[1])
        return answer
    columns = _Columns(zip(indicator.inputs, inputs))
    values = [number(x, p.symbol) for x, p in zip(numbers, indicator.numbers)]
    slots = values
    if indicator.parameters[0].series:
        slots = [columns.arrays["series"], *values]
    result = _compute(indicator, columns, slots)[2]
    return _wrap(result, columns, indicator, values)


def mtm(close, n):
    """Momentum: 100 x close / close N bars earlier."""
    return _indicator("MTM", (close,), (n,))


def vroc(volume, n):
    """Volume rate of change: 100 x (volume - volume N bars earlier) / volume."""
    return _indicator("VROC", (volume,), (n,))


def vr(close, volume, n):
    """Volume ratio over N bars."""
    return _indicator("VR", (close, volume), (n,))


def vrxg(close, volume, n, m):
    """Volume-ratio crossing signal: 1 or 0."""
    return _indicator("VRXG", (close, volume), (n, m))


def volxg(volume, n, s, k):
    """Volume surge signal: 1 where the volume S bars earlier exceeds K times
    the average of the N bars ending with it, else 0."""
    return _indicator("VOLXG", (volume,), (n, s, k))


def cyovar(close, p1, p2, p3, p4):
    """Weighted four-period ratio."""
    return _indicator("CYOVAR", (close,), (p1, p2, p3, p4))


def kstvar(close, p1, p2, p3, p4):
    """Weighted four-period change."""
    return _indicator("KSTVAR", (close,), (p1, p2, p3, p4))


def dmki(high, low, n):
    """High-low extension ratio, 0 to 1."""
    return _indicator("DMKI", (high, low), (n,))


def ema(series, n):
    """Exponential moving average of `series` with period N."""
    return _indicator("EMA", (series,), (n,))


def dma(series, w):
    """Weighted moving average of `series` with weight W."""
    return _indicator("DMA", (series,), (w,))


def ddexg(volume, c, l=0, ext=(0.0, 0.0), data_kind=0, base=None):
    """Extended-data accumulation. The routine adds to what the result
    holds: `base` (the values it starts from) or, without it, zeros, and
    then the positions that it did not write are NaN."""
    indicator = INDICATORS["DDEXG"]
    named = [("volume", volume)]
    if base is not None:
        named.append(("base", base))
    columns = _Columns(named)
    values = [number(c, "C"), number(l, "L")]
    result, written = _compute(
        indicator, columns, values, ext=_ext_pair(ext),
        data_kind=_whole32(data_kind, "data_kind"), initial=columns.field("base"),
        want_written=base is None)[2:]
    if base is None:
        result[~written] = np.nan
    return _wrap(result, columns, indicator, values)


def _slot(value, k, named):
    if value is None:
        return None
    if np.ndim(value) == 0:
        return number(value, f"param{k}")
    named.append((f"param{k}", value))
    return f"param{k}"


def _bar_columns(bars):
    if bars is None:
        return []
    if pd is not None and isinstance(bars, pd.DataFrame):
        from ._frame import bar_columns
        return list(bar_columns(bars, _FIELDS, missing_ok=True).items())
    named = []
    for key, values in dict(bars).items():
        field = str(key).lower()
        if field not in _FIELDS:
            raise ValueError(f"bars: unknown field {key!r}; the fields are {', '.join(_FIELDS)}")
        named.append((field, values))
    return named


def call(name, bars=None, params=(), *, param1_start=None, ext=(0.0, 0.0), data_kind=0,
         result=None):
    """The raw request: `bars` (a DataFrame, or a mapping of high, low,
    close and volume; a missing field is 0 in every bar), up to four
    parameters (None for a null slot, a number, or a series of one value
    per bar), `param1_start` (by default 0 when param1 is a series, else
    -1), the ext record's two values, `data_kind`, and what `result` holds
    before the call (by default the quiet NaN 0x7FC00000, or zeros for
    DDEXG). Returns the return value, the look-back answer, the result and
    the written positions; raises RefusedError if the routine refuses."""
    indicator = find(name)
    params = tuple(params)
    if len(params) > 4:
        raise ValueError(f"params: at most four parameter slots; got {len(params)}")
    named = _bar_columns(bars)
    keys = [_slot(value, k, named) for k, value in enumerate(params, start=1)]
    if result is not None:
        named.append(("result", result))
    columns = _Columns(named)
    slots = [columns.arrays[key] if isinstance(key, str) else key for key in keys]
    start = None if param1_start is None else _whole32(param1_start, "param1_start")
    returned, lookback, values, written = _compute(
        indicator, columns, slots, param1_start=start, ext=_ext_pair(ext),
        data_kind=_whole32(data_kind, "data_kind"), initial=columns.field("result"),
        want_written=True)
    return Call(returned, lookback, values, written)


def lookback(name, *params):
    """The look-back query's answer for the parameters that the indicator's
    function takes after its arrays, on the request that function makes."""
    indicator = find(name)
    wanted = indicator.numbers
    if indicator.name == "DDEXG" and len(params) == 1:
        params = (*params, 0)  # L defaults to 0, as in ddexg()
    if len(params) != len(wanted):
        symbols = " ".join(p.symbol for p in wanted)
        raise TypeError(f"lookback({indicator.name!r}, ...) takes {symbols}; got {len(params)} values")
    slots = [number(x, p.symbol) for x, p in zip(params, wanted)]
    if indicator.parameters[0].series:
        slots.insert(0, np.zeros(1, np.float32))
    return _core.lookback(indicator.index, tuple(slots), None)
