"""Files of bars read into pandas by the same reader as qxcalc's: the same
columns, dates, order and values, to the bit."""
import warnings

from . import _core
from ._columns import column_choices, find_roles as _find_roles, naming_price
from ._convert import pd

_GROUPING = (",", ".", " ", "'", "\u00a0", "\u202f")


def read_csv(path, *, date_format=None, newest_first=False, missing="nan",
             price=None, map=None, decimal=".", thousands=None, series=()):
    """Reads a CSV file of bars as qxcalc reads it.

    Parameters
    ----------
    path : str or os.PathLike
        The file: a header row naming the columns, then one bar per row.
    date_format : str, optional
        The form of the dates where 01/05/2024 could be either:
        ``"%m/%d/%Y"`` or ``"%d/%m/%Y"`` (qxcalc's ``--date-format``).
    newest_first : bool
        The rows run from newest to oldest (``--newest-first``); the frame
        runs oldest first either way.
    missing : {"nan", "previous", "drop", "error"}
        What an empty, null, NA, N/A or - field gives (``--missing``).
    price : str, optional
        The column read as the close (``--price``).
    map : dict, optional
        ``{role: column}`` for date, time, open, high, low, close or volume
        (``--map``).
    decimal : {".", ","}
        The decimal mark (``--decimal-comma``); files separated by ``;``
        take ``,`` by themselves.
    thousands : str, optional
        Digits are grouped in threes by this mark, or by a space, an
        apostrophe or a no-break space (``--thousands``).
    series : sequence of str
        Further columns read as numbers, as ``--series`` reads them.

    Returns
    -------
    pandas.DataFrame
        The date column as written, then open, high, low, close and volume
        where the file has them and each of `series`, as float32; its index
        the instant of each bar (UTC where the file gives an offset), or a
        RangeIndex for a file without dates.

    Raises
    ------
    ValueError
        The file cannot be read as bars: the message names the file, line,
        column and value, and the keyword argument that helps.

    Examples
    --------
    A news site's file, newest first, with volumes in millions and
    thousands:

    >>> import os, tempfile, qxfunc
    >>> path = os.path.join(tempfile.mkdtemp(), "bars.csv")
    >>> with open(path, "w") as f:
    ...     _ = f.write('Date,Close,Volume\\n"Jan 3, 2025",101.5,1.2M\\n'
    ...                 '"Jan 2, 2025",100,850.5K\\n')
    >>> bars = qxfunc.read_csv(path, newest_first=True)
    >>> bars["close"].tolist(), bars["volume"].tolist()
    ([100.0, 101.5], [850500.0, 1200000.0])
    """
    if decimal not in (".", ","):
        raise ValueError(f"decimal={decimal!r}: needs '.' or ','")
    if thousands is not None and thousands not in _GROUPING:
        raise ValueError(f"thousands={thousands!r}: needs one of "
                         + ", ".join(repr(mark) for mark in _GROUPING))
    if thousands is not None and thousands == decimal:
        raise ValueError(f"thousands={thousands!r} is the decimal mark as well")
    path = str(path)
    try:
        read = _core.read_csv(path, bool(newest_first), date_format, str(missing),
                              column_choices(price, map), decimal == ",",
                              thousands is not None, [str(s) for s in series])
    except ValueError as error:
        raise ValueError(naming_price(str(error), price)) from None
    for line in read["warnings"]:
        warnings.warn(line, stacklevel=2)
    data = {}
    if read["date_header"]:
        data[read["date_header"]] = pd.Series(read["dates"], dtype=object)
    for name, values in read["columns"]:
        data[name] = values
    for name, values in zip(series, read["series"]):
        data[str(name)] = values
    frame = pd.DataFrame(data)
    instants = read["instants"]
    if instants is not None:
        if read["time_only"]:
            frame.index = pd.to_timedelta(instants, unit="ms")
        else:
            try:
                index = pd.to_datetime(instants, unit="ms",
                                       utc=bool(read["zone"]))
            except (OverflowError, pd.errors.OutOfBoundsDatetime):
                index = None
            if index is not None:
                frame.index = index
        frame.index.name = "instant"
    return frame


def find_roles(names, *, price=None, map=None):
    """{role: position} of the date, time, open, high, low, close and volume
    columns among `names`, found as qxcalc finds them (``<CLOSE>``,
    ``Close/Last``, ``Price`` where no close column exists, ...)."""
    return _find_roles(names, column_choices(price, map), price)
