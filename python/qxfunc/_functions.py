"""One function per indicator, the look-back query and the raw call."""
from __future__ import annotations

import math
import os
import sys
import warnings
from typing import TYPE_CHECKING, Any, Literal, Optional, Sequence, Tuple, Union, overload

import numpy as np

from . import _core
from ._missing import carried_forward, check_policy, present_rows, scattered
from ._warnings import FractionalWarning, MissingValueWarning

if TYPE_CHECKING:
    import numpy.typing as npt
    import pandas

    Values = Union[npt.NDArray[Any], Sequence[float]]
    Result = npt.NDArray[np.float32]
Missing = Literal["nan", "previous", "drop"]
from ._columns import bar_columns
from ._convert import MAX_BARS, column, is_series, number, pd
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


_NO_GAPS = np.zeros(0, np.int64)
_NO_GAPS.flags.writeable = False


class Call:
    """What call() answers, unpacked as ``returned, lookback, result,
    written``: the routine's return value, the look-back query's answer on
    the same request, the float32 result after the call and a bool mask of
    the positions the routine wrote. The positions written are also
    `written_range` less `gaps`, found by the indicator's rule from the
    request without reading the result; the mask is made when `written` is
    first read."""

    __slots__ = ("returned", "lookback", "result", "written_range", "gaps", "_written")
    _fields = ("returned", "lookback", "result", "written")

    returned: int
    lookback: int
    result: "npt.NDArray[np.float32]"
    written_range: range
    gaps: "npt.NDArray[np.int64]"

    def __init__(self, returned: int, lookback: int, result: "npt.NDArray[np.float32]",
                 written_range: range, gaps: "Optional[npt.NDArray[np.int64]]" = None) -> None:
        self.returned = returned
        self.lookback = lookback
        self.result = result
        self.written_range = written_range  # every position written but the gaps
        self.gaps = _NO_GAPS if gaps is None else gaps  # int64, left as they were
        self._written: "Optional[npt.NDArray[np.bool_]]" = None

    @property
    def written(self) -> "npt.NDArray[np.bool_]":
        """bool, one per position: whether the routine wrote it."""
        if self._written is None:
            mask = np.zeros(len(self.result), dtype=bool)
            span = self.written_range
            mask[span.start:span.stop] = True
            mask[self.gaps] = False
            self._written = mask
        return self._written

    def _tuple(self) -> "Tuple[int, int, npt.NDArray[np.float32], npt.NDArray[np.bool_]]":
        return self.returned, self.lookback, self.result, self.written

    def __iter__(self) -> Any:
        return iter(self._tuple())

    def __len__(self) -> int:
        return 4

    def __getitem__(self, k: Any) -> Any:
        return self._tuple()[k]

    def __repr__(self) -> str:
        return (f"Call(returned={self.returned!r}, lookback={self.lookback!r}, "
                f"result={self.result!r}, written={self.written!r})")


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


def check_order(index, what):
    """Refuses a datetime index that does not run oldest first: the
    routines read index 0 as the oldest bar."""
    if not isinstance(index, (pd.DatetimeIndex, pd.PeriodIndex)):
        return  # positions, or labels of another kind: taken as given
    if index.hasnans:
        raise ValueError(f"{what}: its datetime index has missing dates (NaT), so the order of "
                         "the bars cannot be told; drop or fill them first")
    if not index.is_monotonic_increasing:
        how = "runs newest first" if index.is_monotonic_decreasing else "is not in order"
        raise ValueError(f"{what}: its datetime index {how}, but the bars are read oldest "
                         "first; sort them first, e.g. df.sort_index()")


_PACKAGE = os.path.dirname(os.path.abspath(__file__))


def _caller_level():
    """The stack level of the first caller outside the package, for
    warnings.warn."""
    level, frame = 1, sys._getframe(1)
    while frame is not None and os.path.dirname(os.path.abspath(frame.f_code.co_filename)) == _PACKAGE:
        level, frame = level + 1, frame.f_back
    return level


def warn_fractional(label, indicator, numbers):
    """qxcalc's warning for each whole parameter given with a fraction."""
    for value, parameter in zip(numbers, indicator.numbers):
        if parameter.whole and math.isfinite(value) and not value.is_integer():
            warnings.warn(f"{label}: the {parameter.meaning} {parameter.symbol} "
                          f"{_number_text(value)} is taken as {_number_text(math.trunc(value))}",
                          FractionalWarning, stacklevel=_caller_level())


def warn_gap(indicator, numbers, series, result, index=None):
    """The warning that a missing value in the series makes every later
    value of EMA or DMA NaN, naming the first one."""
    if len(result) < 2 or not np.isnan(result[-1]):
        return
    gaps = np.flatnonzero(np.isnan(series[:-1]))
    if not gaps.size:
        return
    label = _label(indicator, numbers)
    at = int(gaps[0])
    where = f"position {at}" + (f" ({index[at]})" if index is not None else "")
    warnings.warn(f"{label}: the missing value at {where} makes every later value NaN; "
                  "missing='previous' carries the value before it forward, missing='drop' "
                  "leaves it out", MissingValueWarning, stacklevel=_caller_level())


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
                    check_order(values.index, what)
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

    def apply(self, missing, names):
        """The missing-value policy on the arrays `names`; returns the rows
        kept ("drop"), or None when every row stays."""
        if check_policy(missing) == "previous":
            for name in names:
                self.arrays[name] = carried_forward(self.arrays[name])
        if missing != "drop":
            return None
        kept = present_rows([self.arrays[name] for name in names])
        for name in self.arrays:
            self.arrays[name] = self.arrays[name][kept]
        self.count = int(np.count_nonzero(kept))
        return kept


def _compute(indicator, columns, slots, *, param1_start=None, ext=(0.0, 0.0), data_kind=0,
             initial=None, want_written=False, want_gaps=False):
    """compute's answer: returned, lookback, result, written, (no sentence),
    the written range's first and end, its gaps."""
    count = columns.count or 0
    answer = _core.compute(
        indicator.index, count, columns.field("high"), columns.field("low"),
        columns.field("close"), columns.field("volume"), tuple(slots), param1_start,
        ext[0], ext[1], data_kind, initial, want_written, want_gaps)
    if answer[4] is not None:
        raise RefusedError(answer[4], indicator.name, answer[1])
    return answer


def _wrap(result, columns, indicator, numbers):
    if columns.index is not None:
        return pd.Series(result, index=columns.index, name=_label(indicator, numbers), copy=False)
    return result


_BY_NAME = dict(INDICATORS)


def _indicator(name, inputs, numbers, missing="nan"):
    """The plain function of indicator `name`: `inputs` in the order of its
    `inputs`, then its number parameters."""
    indicator = _BY_NAME[name]
    smooths = indicator.parameters[0].series
    if missing == "nan":
        # float32 ndarrays and Python numbers go straight through; the rest
        # is converted first.
        answer = _core.run_plain(indicator.index, inputs, numbers)
        if answer is not None:
            if type(answer) is tuple:
                raise RefusedError(answer[0], name, answer[1])
            if smooths:
                warn_gap(indicator, numbers, inputs[0], answer)
            return answer
    columns = _Columns(zip(indicator.inputs, inputs))
    values = [number(x, p.symbol) for x, p in zip(numbers, indicator.numbers)]
    label = _label(indicator, values)
    kept = columns.apply(missing, indicator.inputs)
    slots = values
    if smooths:
        slots = [columns.arrays["series"], *values]
    result = _compute(indicator, columns, slots)[2]
    warn_fractional(label, indicator, values)
    if smooths:
        warn_gap(indicator, values, columns.arrays["series"], result, columns.index)
    if kept is not None:
        result = scattered(result, kept)
    return _wrap(result, columns, indicator, values)


@overload
def mtm(close: Values, n: float, *, missing: Missing = ...) -> Result: ...
@overload
def mtm(close: pandas.Series, n: float, *, missing: Missing = ...) -> pandas.Series: ...
def mtm(close, n, *, missing="nan"):
    return _indicator("MTM", (close,), (n,), missing)


@overload
def vroc(volume: Values, n: float, *, missing: Missing = ...) -> Result: ...
@overload
def vroc(volume: pandas.Series, n: float, *, missing: Missing = ...) -> pandas.Series: ...
def vroc(volume, n, *, missing="nan"):
    return _indicator("VROC", (volume,), (n,), missing)


@overload
def vr(close: Values, volume: Values, n: float, *, missing: Missing = ...) -> Result: ...
@overload
def vr(close: pandas.Series, volume: Any, n: float, *, missing: Missing = ...) -> pandas.Series: ...
def vr(close, volume, n, *, missing="nan"):
    return _indicator("VR", (close, volume), (n,), missing)


@overload
def vrxg(close: Values, volume: Values, n: float, m: float, *,
         missing: Missing = ...) -> Result: ...
@overload
def vrxg(close: pandas.Series, volume: Any, n: float, m: float, *,
         missing: Missing = ...) -> pandas.Series: ...
def vrxg(close, volume, n, m, *, missing="nan"):
    return _indicator("VRXG", (close, volume), (n, m), missing)


@overload
def volxg(volume: Values, n: float, s: float, k: float, *, missing: Missing = ...) -> Result: ...
@overload
def volxg(volume: pandas.Series, n: float, s: float, k: float, *,
          missing: Missing = ...) -> pandas.Series: ...
def volxg(volume, n, s, k, *, missing="nan"):
    return _indicator("VOLXG", (volume,), (n, s, k), missing)


@overload
def cyovar(close: Values, p1: float, p2: float, p3: float, p4: float, *,
           missing: Missing = ...) -> Result: ...
@overload
def cyovar(close: pandas.Series, p1: float, p2: float, p3: float, p4: float, *,
           missing: Missing = ...) -> pandas.Series: ...
def cyovar(close, p1, p2, p3, p4, *, missing="nan"):
    return _indicator("CYOVAR", (close,), (p1, p2, p3, p4), missing)


@overload
def kstvar(close: Values, p1: float, p2: float, p3: float, p4: float, *,
           missing: Missing = ...) -> Result: ...
@overload
def kstvar(close: pandas.Series, p1: float, p2: float, p3: float, p4: float, *,
           missing: Missing = ...) -> pandas.Series: ...
def kstvar(close, p1, p2, p3, p4, *, missing="nan"):
    return _indicator("KSTVAR", (close,), (p1, p2, p3, p4), missing)


@overload
def dmki(high: Values, low: Values, n: float, *, missing: Missing = ...) -> Result: ...
@overload
def dmki(high: pandas.Series, low: Any, n: float, *, missing: Missing = ...) -> pandas.Series: ...
def dmki(high, low, n, *, missing="nan"):
    return _indicator("DMKI", (high, low), (n,), missing)


@overload
def ema(series: Values, n: float, *, missing: Missing = ...) -> Result: ...
@overload
def ema(series: pandas.Series, n: float, *, missing: Missing = ...) -> pandas.Series: ...
def ema(series, n, *, missing="nan"):
    return _indicator("EMA", (series,), (n,), missing)


@overload
def dma(series: Values, w: float, *, missing: Missing = ...) -> Result: ...
@overload
def dma(series: pandas.Series, w: float, *, missing: Missing = ...) -> pandas.Series: ...
def dma(series, w, *, missing="nan"):
    return _indicator("DMA", (series,), (w,), missing)


@overload
def ddexg(volume: Values, c: float, l: float = ..., ext: Tuple[float, float] = ...,
          data_kind: int = ..., base: Optional[Values] = ..., *,
          missing: Missing = ...) -> Result: ...
@overload
def ddexg(volume: pandas.Series, c: float, l: float = ..., ext: Tuple[float, float] = ...,
          data_kind: int = ..., base: Any = ..., *, missing: Missing = ...) -> pandas.Series: ...
def ddexg(volume, c, l=0, ext=(0.0, 0.0), data_kind=0, base=None, *, missing="nan"):
    indicator = INDICATORS["DDEXG"]
    named = [("volume", volume)]
    if base is not None:
        named.append(("base", base))
    columns = _Columns(named)
    values = [number(c, "C"), number(l, "L")]
    kept = columns.apply(missing, ("volume",))
    result, written = _compute(
        indicator, columns, values, ext=_ext_pair(ext),
        data_kind=_whole32(data_kind, "data_kind"), initial=columns.field("base"),
        want_written=base is None)[2:4]
    warn_fractional(_label(indicator, values), indicator, values)
    if base is None:
        result[~written] = np.nan
    if kept is not None:
        result = scattered(result, kept)
    return _wrap(result, columns, indicator, values)


def _slot(value, k, named):
    if value is None:
        return None
    if type(value) in (int, float) or np.ndim(value) == 0:
        return number(value, f"param{k}")
    named.append((f"param{k}", value))
    return f"param{k}"


def _bar_columns(bars):
    if bars is None:
        return []
    if pd is not None and isinstance(bars, pd.DataFrame):
        return list(bar_columns(bars, _FIELDS, missing_ok=True).items())
    named = []
    for key, values in dict(bars).items():
        field = str(key).lower()
        if field not in _FIELDS:
            raise ValueError(f"bars: unknown field {key!r}; the fields are {', '.join(_FIELDS)}")
        named.append((field, values))
    return named


_NO_EXT = (0.0, 0.0)
_NO_KIND = 0


def call(name: str, bars: Any = None, params: Sequence[Any] = (), *,
         param1_start: Optional[int] = None, ext: Tuple[float, float] = _NO_EXT,
         data_kind: int = _NO_KIND, result: Any = None) -> Call:
    """The raw request, as the host makes it.

    Parameters
    ----------
    name : str
        The indicator, in any case.
    bars : pandas.DataFrame or mapping, optional
        The bars: a DataFrame, or a mapping of high, low, close and volume;
        a missing field is 0 in every bar.
    params : sequence
        Up to four parameter slots: None for a null slot, a number, or a
        series of one value per bar.
    param1_start : int, optional
        By default 0 when param1 is a series, else -1.
    ext : tuple of two floats, default (0.0, 0.0)
        The ext record's two values.
    data_kind : int, default 0
        The request's data kind.
    result : array_like, optional
        What result holds before the call: by default the quiet NaN
        0x7FC00000, or zeros for DDEXG.

    Returns
    -------
    Call
        The return value, the look-back answer, the result and the written
        positions, which unpack as ``returned, lookback, result, written``.
        The positions written are `written_range` less `gaps`, by the
        indicator's rule: a range(first, end), empty when nothing is
        written, and an int64 array of the positions in it left as they
        were (MTM where the earlier close, VROC where the volume, is not
        above 0; empty for the others). `written`, a bool mask of them, is
        made when first read.

    Raises
    ------
    RefusedError
        If the routine refuses the request.

    Examples
    --------
    >>> import qxfunc
    >>> answer = qxfunc.call("MTM", {"close": [10, 11, 12, 13]}, [2])
    >>> answer.returned, answer.lookback, answer.written.tolist()
    (1, 1, [False, False, True, True])
    >>> answer = qxfunc.call("MTM", {"close": [10, 0, 12, 13]}, [1])
    >>> answer.written_range, answer.gaps.tolist()
    (range(1, 4), [2])
    """
    indicator = find(name)
    if result is None and param1_start is None and ext is _NO_EXT and data_kind is _NO_KIND:
        # Columns and numbers that need no converting go straight through.
        answer = _core.call_plain(indicator.index, bars, params)
        if answer is not None:
            if answer[4] is not None:
                raise RefusedError(answer[4], indicator.name, answer[1])
            return Call(answer[0], answer[1], answer[2], range(answer[5], answer[6]), answer[7])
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
    answer = _compute(
        indicator, columns, slots, param1_start=start, ext=_ext_pair(ext),
        data_kind=_whole32(data_kind, "data_kind"), initial=columns.field("result"),
        want_gaps=True)
    return Call(answer[0], answer[1], answer[2], range(answer[5], answer[6]), answer[7])


def _number_slots(indicator, params, asked):
    """The number parameters that the indicator's function takes after its
    arrays, as request slots (a series of no bars before them for EMA and
    DMA)."""
    wanted = indicator.numbers
    if indicator.name == "DDEXG" and len(params) == 1:
        params = (*params, 0)  # L defaults to 0, as in ddexg()
    if len(params) != len(wanted):
        symbols = " ".join(p.symbol for p in wanted)
        raise TypeError(f"{asked}({indicator.name!r}, ...) takes {symbols}; got {len(params)} values")
    slots = [number(x, p.symbol) for x, p in zip(params, wanted)]
    if indicator.parameters[0].series:
        slots.insert(0, np.zeros(1, np.float32))
    return slots


def lookback(name: str, *params: float) -> int:
    """The look-back query's answer: the host's number for the request.

    Parameters
    ----------
    name : str
        The indicator, in any case: "MTM".
    *params : float
        The numbers that the indicator's function takes after its arrays.

    Returns
    -------
    int
        What the look-back query (MTM_CALC_PREV) answers on the request
        that the function makes: whole(N) - 1 for most. It is the host's
        number, not always where the values start; first_index says that.

    Examples
    --------
    >>> import qxfunc
    >>> qxfunc.lookback("MTM", 10), qxfunc.first_index("MTM", 10)
    (9, 10)
    >>> qxfunc.lookback("VOLXG", 10, 0, 1.5), qxfunc.first_index("VOLXG", 10, 0, 1.5)
    (-1, 10)
    """
    indicator = find(name)
    return _core.lookback(indicator.index, tuple(_number_slots(indicator, params, "lookback")), None)


def _bar_count(bars):
    if bars is None:
        return None
    if isinstance(bars, (int, np.integer)) and not isinstance(bars, (bool, np.bool_)):
        count = int(bars)
    else:
        count = len(bars)
    if not 0 <= count <= MAX_BARS:
        raise ValueError(f"bars: between 0 and {MAX_BARS} bars; got {count}")
    return count


def _accepted_range(name, params, bars, options, asked):
    indicator = find(name)
    data_kind = 0
    if indicator.reads_result:
        unknown = set(options) - {"ext", "data_kind", "base"}
        data_kind = _whole32(options.get("data_kind", 0), "data_kind")
    else:
        unknown = set(options)
    if unknown:
        raise TypeError(f"{asked}({indicator.name!r}, ...): no option {', '.join(sorted(unknown))}")
    slots = _number_slots(indicator, params, asked)
    count = _bar_count(bars)
    # The routine's own tests, on a request of one bar (none for no bars).
    tested = 1 if count is None else min(count, 1)
    if indicator.parameters[0].series:
        slots[0] = np.zeros(tested, np.float32)
    sentence = _core.compute(indicator.index, tested, None, None, None, None, tuple(slots), None,
                             0.0, 0.0, data_kind, None, False)[4]
    if sentence is not None:
        raise RefusedError(sentence, indicator.name, lookback(indicator, *params))
    slots[0] = np.zeros(1, np.float32) if indicator.parameters[0].series else slots[0]
    return _core.written_range(indicator.index, tuple(slots), data_kind, count)


def first_index(name: str, *params: float, bars: Any = None, **options: Any) -> Optional[int]:
    """The index of the first position that the indicator writes.

    Parameters
    ----------
    name : str
        The indicator, in any case: "MTM".
    *params : float
        The numbers that its function takes after its arrays.
    bars : int or sized, optional
        A number of bars, or a series of them; by default any number.
    **options
        The function's keyword arguments that the range depends on:
        DDEXG's ``data_kind`` (``ext`` and ``base`` are taken and ignored).

    Returns
    -------
    int or None
        10 for MTM 10, 30 for CYOVAR 10 15 20 30, 0 for EMA and DMA, from
        the indicator's own rule; before it the result is NaN. None when
        nothing is written over `bars` bars; without `bars`, -1 when the
        last bar alone is written (DDEXG with C of 3 or more). MTM and VROC
        also skip positions whose earlier close, or own volume, is not
        above 0. ``lookback`` is the host's number instead.

    Raises
    ------
    RefusedError
        When the routine would refuse the request.

    Examples
    --------
    >>> import qxfunc
    >>> qxfunc.first_index("MTM", 10), qxfunc.first_index("CYOVAR", 10, 15, 20, 30)
    (10, 30)
    >>> print(qxfunc.first_index("MTM", 10, bars=8))
    None
    >>> qxfunc.first_index("DDEXG", 1, 0, data_kind=2)
    0
    """
    answer = _accepted_range(name, params, bars, options, "first_index")
    return None if answer is None else answer[0]


def written_range(name: str, *params: float, bars: Any, **options: Any) -> range:
    """The positions that the indicator writes over `bars` bars.

    Parameters
    ----------
    name : str
        The indicator, in any case: "VOLXG".
    *params : float
        The numbers that its function takes after its arrays.
    bars : int or sized
        A number of bars, or a series of them.
    **options
        DDEXG's ``data_kind``, as for first_index.

    Returns
    -------
    range
        range(10, 100) for MTM 10 over 100 bars. VOLXG with a negative
        shift S stops -S positions short of the end, which have no later
        bar to report. Empty when nothing is written.

    Raises
    ------
    RefusedError
        When the routine would refuse the request.

    Examples
    --------
    >>> import qxfunc
    >>> qxfunc.written_range("MTM", 10, bars=100)
    range(10, 100)
    >>> qxfunc.written_range("VOLXG", 10, -3, 1.5, bars=100)
    range(7, 97)
    """
    answer = _accepted_range(name, params, bars, options, "written_range")
    return range(0) if answer is None else range(*answer)


def _document():
    from ._docs import function_doc
    for indicator in INDICATORS.values():
        globals()[indicator.function].__doc__ = function_doc(indicator)


_document()
