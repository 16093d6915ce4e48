"""Bar columns found by name in a DataFrame, and a DataFrame of several
tickers, (field, ticker) columns, taken apart ticker by ticker."""
from ._convert import pd

ADJUSTED_CLOSE = "Adj Close"


def _squeezed(name):
    return "".join(str(name).split()).replace("_", "").lower()


def find_column(frame, wanted):
    """The column named `wanted`, found as the bar columns are found.

    Parameters
    ----------
    frame : pandas.DataFrame
        The DataFrame to look in.
    wanted : str
        The name: that very label, else the one label that equals it in any
        case ("Adj Close" also as adj_close, AdjClose, ...).

    Returns
    -------
    pandas.Series
        The column.

    Raises
    ------
    KeyError
        When no column has that name; ValueError when several could.

    Examples
    --------
    >>> import pandas, qxfunc
    >>> qxfunc.find_column(pandas.DataFrame({"CLOSE": [1.0]}), "close").name
    'CLOSE'
    """
    if wanted in frame.columns:
        return frame[wanted]
    squeeze = wanted.lower() == ADJUSTED_CLOSE.lower()
    key = _squeezed(wanted) if squeeze else wanted.lower()
    matches = [c for c in frame.columns
               if isinstance(c, str) and (_squeezed(c) if squeeze else c.lower()) == key]
    if len(matches) > 1:
        raise ValueError(f"several columns could be {wanted!r}: {', '.join(map(repr, matches))}")
    if not matches:
        names = ", ".join(map(repr, frame.columns))
        raise KeyError(f"no column {wanted!r} in the DataFrame; its columns are {names}")
    return frame[matches[0]]


def bar_columns(frame, fields, adjusted=False, missing_ok=False):
    """{field: column} for the bar fields; the close from "Adj Close" when
    `adjusted`."""
    found = {}
    for name in fields:
        wanted = ADJUSTED_CLOSE if adjusted and name == "close" else name
        try:
            found[name] = find_column(frame, wanted)
        except KeyError:
            if not missing_ok:
                raise
    return found


_FIELD_KEYS = {"open", "high", "low", "close", "volume", _squeezed(ADJUSTED_CLOSE)}


def _is_field(label):
    return isinstance(label, str) and _squeezed(label) in _FIELD_KEYS


def ticker_frames(bars):
    """For columns of two levels, (field, ticker) or (ticker, field), as
    downloaders give several tickers: each ticker's bars as a DataFrame of
    its own, with the rows where that ticker has no value at all (not its
    bars) left out, and which rows of `bars` those are. None for columns of
    one level."""
    columns = bars.columns
    if not isinstance(columns, pd.MultiIndex):
        return None
    if columns.nlevels != 2:
        raise ValueError(f"columns of {columns.nlevels} levels; expected one level of bar fields, "
                         "or two: (field, ticker) or (ticker, field)")
    field_levels = [k for k in (0, 1) if any(map(_is_field, columns.get_level_values(k)))]
    if len(field_levels) != 1:
        which = "both levels" if field_levels else "neither level"
        raise ValueError(f"columns of two levels, but {which} holds the bar fields (open, high, "
                         "low, close, volume, Adj Close); expected (field, ticker) or (ticker, field)")
    ticker_level = 1 - field_levels[0]
    parts = []
    for ticker in columns.get_level_values(ticker_level).unique():
        bars_of = bars.xs(ticker, axis=1, level=ticker_level)
        kept = ~bars_of.isna().to_numpy().all(axis=1)
        parts.append((ticker, bars_of if kept.all() else bars_of[kept], kept))
    return parts, columns.names[ticker_level]
