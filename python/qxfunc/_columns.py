"""Bar columns found in a DataFrame by the reader's column roles (as qxcalc
finds them in a file), and a DataFrame of several tickers, (field, ticker)
columns, taken apart ticker by ticker."""
from . import _core
from ._convert import pd

ADJUSTED_CLOSE = "Adj Close"
ROLES = ("date", "time", "open", "high", "low", "close", "volume")
BAR_FIELDS = ("open", "high", "low", "close", "volume")


def _squeezed(name):
    return "".join(str(name).split()).replace("_", "").lower()


def column_choices(price=None, map=None):
    """[(role, column)] for the reader from `price` and `map`, as qxcalc
    takes --price and --map: a known role, a column named, one column for
    each role."""
    choices = []
    if price is not None:
        if not str(price):
            raise ValueError("price='': no column named")
        choices.append(("close", str(price)))
    for role, name in (map or {}).items():
        if role not in ROLES:
            raise ValueError(f"map={{{role!r}: ...}}: {role!r} is not a column role; the roles "
                             f"are {', '.join(ROLES)}")
        if role == "close" and price is not None:
            raise ValueError(f"price={price!r} and map={{'close': {name!r}}} both choose the "
                             "close; give one of them")
        if not str(name):
            raise ValueError(f"map={{{role!r}: ''}}: no column named")
        choices.append((role, str(name)))
    return choices


def naming_price(text, price):
    """The reader's message with `price` named as the keyword argument that
    chose the close, where it speaks of map={'close': ...}."""
    if price is None:
        return text
    return text.replace(f"map={{'close': '{price}'}}", f"price={str(price)!r}")


def find_roles(names, choices, price=None, only=()):
    """{role: position} among `names` by the reader's roles: those in
    `only` and those chosen, or every role."""
    try:
        return _core.find_roles([str(n) for n in names], choices, list(only))
    except ValueError as error:
        raise ValueError(naming_price(str(error), price)) from None


def _column_names(labels):
    return ", ".join(map(repr, labels))


def _adjusted_position(labels):
    """Where "Adj Close" is among the labels: that very label, else the one
    that reads as it with case, spaces and underscores aside (adj_close,
    AdjClose)."""
    exact = [i for i, label in enumerate(labels) if label == ADJUSTED_CLOSE]
    matches = exact or [i for i, label in enumerate(labels)
                        if isinstance(label, str) and _squeezed(label) == _squeezed(ADJUSTED_CLOSE)]
    if len(matches) > 1:
        several = ", ".join(repr(labels[i]) for i in matches)
        raise ValueError(f"several columns could be {ADJUSTED_CLOSE!r}: {several}")
    if not matches:
        raise KeyError(f"no column {ADJUSTED_CLOSE!r} in the DataFrame; its columns are "
                       f"{_column_names(labels)}")
    return matches[0]


def role_positions(labels, fields=BAR_FIELDS, adjusted=False, price=None, map=None):
    """{role: position} among a DataFrame's column labels for the bar
    `fields` (and the roles that `price` and `map` choose, which must be
    there). A column labelled with the role's own name (close) plays it
    before any other that reads as it (Close, <CLOSE>); `adjusted` takes
    the close from "Adj Close"."""
    labels = list(labels)
    names = [str(label) for label in labels]
    choices = column_choices(price, map)
    if adjusted:
        if any(role == "close" for role, _ in choices):
            raise ValueError("adjusted=True and " + ("price=" if price is not None else "map=")
                             + " both choose the close; give one of them")
        choices.append(("close", names[_adjusted_position(labels)]))
    chosen_names = {name.lower() for _, name in choices}
    dropped = set()
    for role in fields:
        exact = [i for i, label in enumerate(labels) if isinstance(label, str) and label == role]
        if len(exact) != 1 or any(r == role for r, _ in choices):
            continue
        dropped.update(i for i, name in enumerate(names)
                       if i != exact[0] and name.lower() == role and role not in chosen_names)
        choices.append((role, role))
    kept = [i for i in range(len(names)) if i not in dropped]
    found = find_roles([names[i] for i in kept], choices, price, fields)
    return {role: kept[position] for role, position in found.items()}


def bar_columns(frame, fields, adjusted=False, missing_ok=False, price=None, map=None):
    """{field: column} for the bar fields, found by the reader's roles."""
    positions = role_positions(frame.columns, tuple(fields), adjusted, price, map)
    found = {}
    for name in fields:
        if name in positions:
            found[name] = frame.iloc[:, positions[name]]
        elif not missing_ok:
            raise KeyError(f"no column {name!r} in the DataFrame; its columns are "
                           f"{_column_names(frame.columns)}; map={{{name!r}: 'COLUMN'}} reads "
                           "another")
    return found


def _by_name(frame, wanted):
    if wanted in frame.columns:
        return frame[wanted]
    if _squeezed(wanted) == _squeezed(ADJUSTED_CLOSE):
        return frame.iloc[:, _adjusted_position(list(frame.columns))]
    matches = [c for c in frame.columns if isinstance(c, str) and c.lower() == wanted.lower()]
    if len(matches) > 1:
        raise ValueError(f"several columns could be {wanted!r}: {', '.join(map(repr, matches))}")
    if not matches:
        raise KeyError(f"no column {wanted!r} in the DataFrame; its columns are "
                       f"{_column_names(frame.columns)}")
    return frame[matches[0]]


def find_column(frame, wanted, *, adjusted=False, price=None, map=None):
    """The column named `wanted`, found as the bar columns are found.

    Parameters
    ----------
    frame : pandas.DataFrame
        The DataFrame to look in.
    wanted : str
        A bar field (open, high, low, close, volume, in any case), found by
        the column roles that qxcalc reads a file by (``<CLOSE>``,
        ``Close/Last``, ``Price`` where no close column exists, ...; a
        column labelled with the field's own name first); any other name:
        that very label, else the one label that equals it in any case
        ("Adj Close" also as adj_close, AdjClose, ...).
    adjusted : bool, default False
        The close from "Adj Close".
    price : str, optional
        The column read as the close, as read_csv takes it.
    map : dict, optional
        ``{role: column}``, as read_csv takes it.

    Returns
    -------
    pandas.Series
        The column.

    Raises
    ------
    KeyError
        When no column has that name; ValueError when several could, or a
        column that `price` or `map` names is not there.

    Examples
    --------
    >>> import pandas, qxfunc
    >>> qxfunc.find_column(pandas.DataFrame({"<CLOSE>": [1.0]}), "close").name
    '<CLOSE>'
    >>> qxfunc.find_column(pandas.DataFrame({"Date": ["2025-01-02"], "Price": [1.0]}),
    ...                    "close").name
    'Price'
    """
    field = wanted.lower() if isinstance(wanted, str) else None
    if field in BAR_FIELDS:
        return bar_columns(frame, [field], adjusted and field == "close", price=price,
                           map=map)[field]
    if price is not None or map:
        column_choices(price, map)
    return _by_name(frame, wanted)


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
