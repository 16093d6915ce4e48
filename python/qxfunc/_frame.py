"""pandas: several indicators from the words that qxcalc takes, and the
`df.qx` accessor."""
from typing import Any, Optional, Sequence, Tuple, Union

from . import _functions
from ._functions import Missing
from ._columns import ADJUSTED_CLOSE, bar_columns, find_column, ticker_frames
from ._convert import column, pd
from ._missing import check_policy, present_rows, scattered
from ._symbols import by_symbol
from ._table import INDICATORS
from ._words import parse_words


def series_column(frame, wanted, adjusted=False):
    """The column that EMA or DMA smooths; the close is "Adj Close" when
    `adjusted`."""
    if adjusted and wanted.lower() == "close":
        wanted = ADJUSTED_CLOSE
    return find_column(frame, wanted)


def job_inputs(frame, job, adjusted=False):
    """The columns that the job's indicator reads, in its order."""
    indicator = job.indicator
    if indicator.parameters[0].series:
        return [series_column(frame, job.series_column or "close", adjusted)]
    columns = bar_columns(frame, indicator.inputs, adjusted)
    return [columns[name] for name in indicator.inputs]


def run_job(job, inputs, missing="nan"):
    """The job's indicator over its input columns, as a float32 array."""
    indicator = job.indicator
    function = getattr(_functions, indicator.function)
    options = {}
    if indicator.reads_result:
        options = {"ext": job.ext, "data_kind": job.data_kind}
    return function(*inputs, *job.numbers, missing=missing, **options).to_numpy()


def _float32_once(jobs, inputs):
    """The jobs' input columns as float32 Series on their own index, each
    column converted once however many of the indicators read it: the same
    data (address, type, shape and strides, the array kept alive meanwhile)
    is the same column."""
    converted = {}
    result = []
    for job, columns in zip(jobs, inputs):
        row = []
        for what, values in zip(job.indicator.inputs, columns):
            data = values.to_numpy()
            key = (data.__array_interface__["data"][0], data.dtype.str, data.shape,
                   data.strides)
            if key not in converted:
                converted[key] = (data, pd.Series(column(values, what), index=values.index,
                                                  name=values.name, copy=False))
            row.append(converted[key][1])
        result.append(row)
    return result


def _frame_of(bars, jobs, adjusted, missing):
    inputs = _float32_once(jobs, [job_inputs(bars, job, adjusted) for job in jobs])
    kept = None
    if missing == "drop":
        # As qxcalc leaves a row out: for every indicator, where any column
        # that one of them reads is missing.
        kept = present_rows([column(values, str(values.name))
                             for columns in inputs for values in columns])
        inputs = [[values[kept] for values in columns] for columns in inputs]
        missing = "nan"
    values = [run_job(job, columns, missing) for job, columns in zip(jobs, inputs)]
    if kept is not None:
        values = [scattered(v, kept) for v in values]
    result = pd.DataFrame(dict(enumerate(values)), index=bars.index)
    result.columns = [job.title for job in jobs]
    return result


def _spread(result, kept, index):
    """A ticker's result, computed over its own rows, on every row of the
    DataFrame: NaN where the ticker has no bar."""
    if isinstance(result, pd.Series):
        return pd.Series(scattered(result.to_numpy(), kept), index=index, name=result.name)
    return pd.DataFrame({k: scattered(result[c].to_numpy(), kept)
                         for k, c in enumerate(result.columns)},
                        index=index).set_axis(result.columns, axis=1)


def per_ticker(bars, compute):
    """compute(bars) over a DataFrame of one ticker; over columns (field,
    ticker) or (ticker, field), each ticker's bars on their own, giving
    columns (indicator, ticker) for several tickers."""
    split = ticker_frames(bars)
    if split is None:
        return compute(bars)
    parts, level_name = split
    results = [(ticker, _spread(compute(own), kept, bars.index)) for ticker, own, kept in parts]
    if len(results) == 1:
        return results[0][1]
    tables = {ticker: r.to_frame() if isinstance(r, pd.Series) else r for ticker, r in results}
    combined = pd.concat(tables, axis=1, names=[level_name, None]).swaplevel(axis=1)
    labels = list(dict.fromkeys(combined.columns.get_level_values(0)))
    order = [(label, ticker) for label in labels for ticker in tables]
    return combined[order]


def frame(bars: Any, *words: Union[str, Sequence[str]], adjusted: bool = False,
          missing: Missing = "nan") -> Any:
    """Several indicators over a DataFrame of bars at once, by qxcalc's words.

    Parameters
    ----------
    bars : pandas.DataFrame
        The bars, oldest first, their columns found by name in any case
        (high, low, close, volume); columns (field, ticker) in either order
        are computed ticker by ticker, each over its own rows.
    *words : str or sequence of str
        qxcalc's words: "MTM 10", "VR 26", "EMA --series close 12" (or
        "EMA 12", the close), "DDEXG 1 0 --ext 2.5,0 --data-kind 2".
    adjusted : bool, default False
        Take the close from "Adj Close".
    missing : {'nan', 'previous', 'drop'}, default 'nan'
        As qxcalc's ``--missing``; "drop" leaves out, for every indicator,
        the rows where a column that one of them reads is missing, and puts
        NaN at them.

    Returns
    -------
    pandas.DataFrame
        On the same index, one float32 column per indicator, headed by its
        label; for several tickers, columns (indicator, ticker).

    Examples
    --------
    >>> import pandas, qxfunc
    >>> bars = pandas.DataFrame({"close": [10, 11, 12, 11.5], "volume": [900, 1200, 800, 1500]})
    >>> qxfunc.frame(bars, "MTM 1", "VR 2").columns.tolist()
    ['MTM(1)', 'VR(2)']
    """
    jobs = parse_words(*words)
    if not jobs:
        raise ValueError("no indicator given")
    check_policy(missing)
    return per_ticker(bars, lambda own: _frame_of(own, jobs, adjusted, missing))


class QxAccessor:
    """df.qx: the indicators over the DataFrame's bar columns (high, low,
    close, volume in any case; the close from "Adj Close" with
    adjusted=True). Each returns a Series on the DataFrame's index; over
    columns (field, ticker) of several tickers, a DataFrame of columns
    (indicator, ticker)."""

    def __init__(self, bars):
        self._bars = bars

    def _fields(self, name, numbers, adjusted, missing="nan", **options):
        indicator = INDICATORS[name]
        function = getattr(_functions, indicator.function)

        def compute(bars):
            columns = bar_columns(bars, indicator.inputs, adjusted)
            return function(*(columns[f] for f in indicator.inputs), *numbers, missing=missing,
                            **options)
        return per_ticker(self._bars, compute)

    def _series(self, name, column, numbers, adjusted, missing="nan"):
        function = getattr(_functions, INDICATORS[name].function)
        return per_ticker(self._bars, lambda bars: function(
            series_column(bars, column, adjusted), *numbers, missing=missing))

    def mtm(self, n: float, *, adjusted: bool = False, missing: Missing = "nan") -> Any:
        return self._fields("MTM", (n,), adjusted, missing)

    def vroc(self, n: float, *, missing: Missing = "nan") -> Any:
        return self._fields("VROC", (n,), False, missing)

    def vr(self, n: float, *, adjusted: bool = False, missing: Missing = "nan") -> Any:
        return self._fields("VR", (n,), adjusted, missing)

    def vrxg(self, n: float, m: float, *, adjusted: bool = False,
             missing: Missing = "nan") -> Any:
        return self._fields("VRXG", (n, m), adjusted, missing)

    def volxg(self, n: float, s: float, k: float, *, missing: Missing = "nan") -> Any:
        return self._fields("VOLXG", (n, s, k), False, missing)

    def cyovar(self, p1: float, p2: float, p3: float, p4: float, *, adjusted: bool = False,
               missing: Missing = "nan") -> Any:
        return self._fields("CYOVAR", (p1, p2, p3, p4), adjusted, missing)

    def kstvar(self, p1: float, p2: float, p3: float, p4: float, *, adjusted: bool = False,
               missing: Missing = "nan") -> Any:
        return self._fields("KSTVAR", (p1, p2, p3, p4), adjusted, missing)

    def dmki(self, n: float, *, missing: Missing = "nan") -> Any:
        return self._fields("DMKI", (n,), False, missing)

    def ema(self, n: float, *, column: str = "close", adjusted: bool = False,
            missing: Missing = "nan") -> Any:
        return self._series("EMA", column, (n,), adjusted, missing)

    def dma(self, w: float, *, column: str = "close", adjusted: bool = False,
            missing: Missing = "nan") -> Any:
        return self._series("DMA", column, (w,), adjusted, missing)

    def ddexg(self, c: float, l: float = 0, ext: Tuple[float, float] = (0.0, 0.0),
              data_kind: int = 0, base: Any = None, *, missing: Missing = "nan") -> Any:
        return self._fields("DDEXG", (c, l), False, missing, ext=ext, data_kind=data_kind,
                            base=base)

    def frame(self, *words: Union[str, Sequence[str]], adjusted: bool = False,
              missing: Missing = "nan") -> Any:
        """Several indicators at once, by qxcalc's words: qxfunc.frame(df, ...).

        Parameters
        ----------
        *words : str or sequence of str
            qxcalc's words: "MTM 10", "EMA 12".
        adjusted : bool, default False
            Take the close from "Adj Close".
        missing : {'nan', 'previous', 'drop'}, default 'nan'
            As qxcalc's ``--missing``.

        Returns
        -------
        pandas.DataFrame
            One float32 column per indicator on the DataFrame's index.

        See Also
        --------
        qxfunc.frame : The same as a function.

        Examples
        --------
        >>> import pandas, qxfunc
        >>> bars = pandas.DataFrame({"close": [10, 11, 12, 11.5]})
        >>> bars.qx.frame("MTM 1").iloc[:, 0].tolist()
        [nan, 110.0, 109.09091186523438, 95.83333587646484]
        """
        return frame(self._bars, *words, adjusted=adjusted, missing=missing)

    def by_symbol(self, *words: Union[str, Sequence[str]], symbol: Optional[str] = None,
                  adjusted: bool = False, threads: Optional[int] = None) -> Any:
        """Indicators for each symbol of a long-format DataFrame on its own.

        Parameters
        ----------
        *words : str or sequence of str
            qxcalc's words: "MTM 10", "EMA 12".
        symbol : str, optional
            The symbol column or index level; by default symbol, ticker or
            <TICKER>, in any case.
        adjusted : bool, default False
            Take the close from "Adj Close".
        threads : int, optional
            Threads to compute the symbols on; by default every core.

        Returns
        -------
        pandas.DataFrame
            One float32 column per indicator on the DataFrame's index.

        See Also
        --------
        qxfunc.by_symbol : The same as a function.

        Examples
        --------
        >>> import pandas, qxfunc
        >>> bars = pandas.DataFrame({"symbol": ["A", "A", "B", "B"], "close": [10, 11, 20, 19]})
        >>> bars.qx.by_symbol("MTM 1").iloc[:, 0].tolist()
        [nan, 110.0, nan, 95.0]
        """
        return by_symbol(self._bars, *words, symbol=symbol, adjusted=adjusted,
                         threads=threads)


if pd is not None:
    pd.api.extensions.register_dataframe_accessor("qx")(QxAccessor)


def _document():
    from ._docs import accessor_doc
    for indicator in INDICATORS.values():
        getattr(QxAccessor, indicator.function).__doc__ = accessor_doc(indicator)


_document()
