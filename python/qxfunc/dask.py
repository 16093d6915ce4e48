"""The indicators over a Dask DataFrame, on one machine or a cluster: each
partition holds whole symbols, and by_symbol computes them where the
partition lies.

    import dask.dataframe as dd
    from dask.distributed import Client
    import qxfunc.dask

    client = Client("tcp://scheduler:8786")      # or LocalCluster()
    bars = dd.read_csv("bars-*.csv")             # symbol, date, ..., volume
    bars = qxfunc.dask.partition_by_symbol(bars, "symbol", by="date")
    indicators = qxfunc.dask.by_symbol(bars, "MTM 10", "VR 26", symbol="symbol")
    indicators.to_parquet("indicators/")         # one column per indicator
"""
import numpy as np
import pandas as pd
from dask import delayed

from ._symbols import by_symbol as _by_symbol
from ._symbols import symbol_keys
from ._words import parse_words

# The name that partition_by_symbol gives its result, whose partitions hold
# whole symbols by construction.
_PARTITIONED = "qxfunc-partition-by-symbol"


def _with_bars(part, words, keep, options, checked=None):
    computed = _by_symbol(part, *words, **options)
    return pd.concat([part[list(keep)], computed], axis=1) if keep else computed


def by_symbol(bars, *words, symbol=None, adjusted=False, threads=1, keep=()):
    """qxfunc.by_symbol over each partition of the Dask DataFrame `bars`:
    a Dask DataFrame with the same partitions and index, the columns named
    in `keep` (such as the symbol and the date), then one float32 column per
    indicator. Every symbol's rows must lie in one partition, oldest first
    (partition_by_symbol sees to it); then the values are those of
    qxfunc.by_symbol over the whole frame, bit for bit. `threads` is per
    task: Dask runs tasks side by side already."""
    jobs = parse_words(*words)
    if not jobs:
        raise ValueError("no indicator given")
    meta = pd.DataFrame({job.title: pd.Series(dtype=np.float32) for job in jobs},
                        index=bars._meta.index)
    if keep:
        meta = pd.concat([bars._meta[list(keep)], meta], axis=1)
    options = {"symbol": symbol, "adjusted": adjusted, "threads": threads}
    checked = None
    if not bars._name.startswith(_PARTITIONED):
        # Every partition waits for the check over all of them, which reads
        # each partition's symbols.
        checked = delayed(_check_whole_symbols)(
            [delayed(_symbols_of)(part, symbol) for part in bars.to_delayed()])
    return bars.map_partitions(_with_bars, words, tuple(keep), options, checked, meta=meta)


def _symbols_of(part, symbol):
    return pd.unique(symbol_keys(part, symbol))


def _check_whole_symbols(symbols_by_partition):
    """Refuses partitions that share a symbol: each would compute its rows
    of that symbol as a series of its own."""
    seen = {}
    for k, symbols in enumerate(symbols_by_partition):
        for name in symbols:
            if name in seen:
                raise ValueError(
                    f"symbol {name!r} has rows in partitions {seen[name]} and {k}, but each "
                    "symbol's rows must lie in one partition: call qxfunc.dask."
                    "partition_by_symbol(bars, symbol, by=...) first")
            seen[name] = k
    return True


def _symbol_by_symbol(part, symbol, by):
    """The rows of a partition symbol by symbol, each symbol's in the order
    of `by` (a column, else the index); equal keys keep their order."""
    part = part.sort_index(kind="stable") if by is None else part.sort_values(by, kind="stable")
    return part.sort_values(symbol, kind="stable")


def partition_by_symbol(bars, symbol="symbol", by=None, npartitions=None):
    """`bars` moved so that each symbol's rows lie in one partition, sorted
    by `by` (a column such as the date; default: the index) within it. A
    shuffle moves rows in no set order, hence `by`. `by` must hold dates or
    numbers, which sort by the instant: dates as text would sort as text
    (month-first dates out of order), and are refused."""
    key = bars._meta.index if by is None else bars._meta[by]
    if key.dtype == object or pd.api.types.is_string_dtype(key.dtype):
        what = "the index" if by is None else f"by={by!r}"
        raise TypeError(f"{what}: the dates are text, which would sort as text; parse them "
                        "first, e.g. bars[\"date\"] = dask.dataframe.to_datetime(bars[\"date\"], "
                        "format=\"%m/%d/%Y\"), or read them with parse_dates")
    moved = bars.shuffle(on=symbol, npartitions=npartitions)
    return moved.map_partitions(_symbol_by_symbol, symbol, by, meta=bars._meta,
                                token=_PARTITIONED)
