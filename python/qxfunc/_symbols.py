"""Many symbols at once: a long-format DataFrame, one row per bar and a
column (or index level) naming the symbol, where each symbol is a series of
its own with its own requests, as if it were computed alone."""
import os

import numpy as np

from . import _core
from . import _functions
from ._convert import column, pd
from ._columns import bar_columns, find_column
from ._words import parse_words

SYMBOL_NAMES = ("symbol", "ticker", "<TICKER>")


def default_threads():
    """The cores this process may run on."""
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:  # not on every system
        return os.cpu_count() or 1


def symbol_keys(bars, symbol=None):
    """The symbol of each row: the column or index level named `symbol` (in
    any case), else the first of symbol, ticker, <TICKER>."""
    names = [symbol] if symbol is not None else list(SYMBOL_NAMES)
    levels = [level for level in bars.index.names if isinstance(level, str)]
    for name in names:
        if name in bars.columns or any(
                isinstance(c, str) and c.lower() == str(name).lower() for c in bars.columns):
            return find_column(bars, name).to_numpy()
        for level in levels:
            if level.lower() == str(name).lower():
                return bars.index.get_level_values(level).to_numpy()
    raise KeyError(f"no symbol column {' or '.join(map(repr, names))} in the DataFrame; its "
                   f"columns are {', '.join(map(repr, bars.columns))}")


def _changes(keys, threads):
    """The first row of each run of equal symbols, or None where the symbols
    do not compare as plain values (pd.NA)."""
    try:
        if keys.dtype == object:
            return _core.symbol_changes(np.require(keys, requirements=["C", "A"]), threads)
        return np.flatnonzero(np.concatenate(([True], keys[1:] != keys[:-1])))
    except TypeError:
        return None


class Groups:
    """The rows of each symbol, in order of first appearance: `order` puts
    the rows symbol by symbol (None when they stand so already), group g
    taking positions starts[g] .. starts[g + 1] - 1 of that order."""

    def __init__(self, keys, threads=1):
        # Rows that stand symbol by symbol already are found from where the
        # symbol changes, which costs less than numbering every row.
        firsts = _changes(keys, threads)
        if firsts is not None:
            heads = keys[firsts]
            self.symbols = pd.unique(heads)
            if len(self.symbols) == len(firsts) and not pd.isna(heads).any():
                self.order = None
                self.starts = np.append(firsts, len(keys)).astype(np.int64)
                return
        codes, self.symbols = pd.factorize(keys, sort=False)
        missing = np.flatnonzero(codes < 0)
        if missing.size:
            rows = ", ".join(map(str, missing[:5]))
            raise ValueError(f"the symbol is missing in {missing.size} rows (positions {rows}"
                             f"{', ...' if missing.size > 5 else ''})")
        self.order = np.argsort(codes, kind="stable")
        counts = np.bincount(codes, minlength=len(self.symbols))
        self.starts = np.zeros(len(self.symbols) + 1, dtype=np.int64)
        np.cumsum(counts, out=self.starts[1:])

    def gather(self, array):
        return array if self.order is None else array[self.order]


def _refused(sentence, name, lookback, symbol):
    error = _functions.RefusedError(sentence, name, lookback)
    error.symbol = symbol
    error.args = (f"symbol {symbol}: {sentence}",)
    return error


FIELDS = ("high", "low", "close", "volume")
_AS_THEY_STAND = (np.float32, np.float64, np.int64)


def _array(values, what):
    """A column as run_groups takes it: float32, float64 or int64 as it
    stands (rounded on the worker threads), anything else made float32
    here."""
    array = values.to_numpy() if isinstance(values, pd.Series) else values
    if type(array) is np.ndarray and array.ndim == 1 and array.dtype in _AS_THEY_STAND:
        return np.require(array, requirements=["C", "A"])
    return column(values, what)


def _series_column(bars, job, choices):
    wanted = job.series_column or "close"
    return _array(find_column(bars, wanted, **choices), wanted)


def _run_jobs(bars, jobs, groups, choices, threads, values):
    """Writes each job's values over every symbol into its row of `values`:
    the bar columns that any job reads are taken once, and each symbol's
    bars serve all its indicators."""
    needed = {f for job in jobs if not job.indicator.parameters[0].series
              for f in job.indicator.inputs}
    found = bar_columns(bars, [f for f in FIELDS if f in needed], **choices)
    fields = tuple(groups.gather(_array(found[f], f)) if f in needed else None
                   for f in FIELDS)
    work, ddexg = [], []
    for k, job in enumerate(jobs):
        if job.indicator.reads_result:
            ddexg.append(k)
            continue
        series = (groups.gather(_series_column(bars, job, choices))
                  if job.indicator.parameters[0].series else None)
        out = values[k] if groups.order is None else np.empty(len(bars), np.float32)
        work.append((k, (job.indicator.index, series, tuple(job.numbers), out)))
    refused = _core.run_groups(fields, [w for _, w in work], groups.starts, threads)
    if refused:
        position, group, sentence, lookback = refused[0]
        name = jobs[work[position][0]].indicator.name
        raise _refused(sentence, name, lookback, groups.symbols[group])
    if groups.order is not None:
        for k, (_, _, _, out) in work:
            values[k][groups.order] = out
    for k in ddexg:
        _run_ddexg(jobs[k], groups, column(fields[3], "volume"), values[k])


def _run_ddexg(job, groups, volume, out):
    """DDEXG adds to what the result holds: symbol by symbol, from zeros."""
    for g, symbol in enumerate(groups.symbols):
        rows = slice(groups.starts[g], groups.starts[g + 1])
        try:
            result = _functions.ddexg(volume[rows], *job.numbers, ext=job.ext,
                                      data_kind=job.data_kind)
        except _functions.RefusedError as error:
            raise _refused(str(error), "DDEXG", error.lookback, symbol) from None
        if groups.order is None:
            out[rows] = result
        else:
            out[groups.order[rows]] = result


def by_symbol(bars, *words, symbol=None, adjusted=False, threads=None, price=None, map=None):
    """Indicators over a long-format DataFrame, each symbol on its own.

    Parameters
    ----------
    bars : pandas.DataFrame
        One row per bar, each symbol's rows oldest first, and a column or
        index level naming the symbol; the bar columns found as frame()
        finds them.
    *words : str or sequence of str
        qxcalc's words: "VR 26", "MTM 10", "EMA --series close 12".
    symbol : str, optional
        The symbol column or index level; by default symbol, ticker or
        <TICKER>, in any case.
    adjusted : bool, default False
        Take the close from "Adj Close".
    threads : int, optional
        Threads to compute the symbols on, with the GIL released; by
        default every core this process may use. The bits do not depend on
        it.
    price : str, optional
        The column read as the close, as in read_csv.
    map : dict, optional
        ``{role: column}`` for open, high, low, close or volume, as in
        read_csv.

    Returns
    -------
    pandas.DataFrame
        On the DataFrame's index, one float32 column per indicator, headed
        by its label, holding in each row what the indicator gives over
        that row's symbol alone.

    Raises
    ------
    RefusedError
        Naming the symbol (its `symbol` attribute) whose request was
        refused.

    Examples
    --------
    >>> import pandas, qxfunc
    >>> bars = pandas.DataFrame({"symbol": ["A", "A", "B", "B"], "close": [10, 11, 20, 19]})
    >>> qxfunc.by_symbol(bars, "MTM 1").iloc[:, 0].tolist()
    [nan, 110.0, nan, 95.0]
    """
    jobs = parse_words(*words)
    if not jobs:
        raise ValueError("no indicator given")
    threads = default_threads() if threads is None else int(threads)
    if threads < 1:
        raise ValueError(f"threads: at least 1; got {threads}")
    groups = Groups(symbol_keys(bars, symbol), threads)
    # One block of columns, which the DataFrame takes as it is.
    values = np.empty((len(jobs), len(bars)), dtype=np.float32)
    _run_jobs(bars, jobs, groups, {"adjusted": adjusted, "price": price, "map": map}, threads,
              values)
    return pd.DataFrame(values.T, index=bars.index, columns=[job.title for job in jobs],
                        copy=False)
