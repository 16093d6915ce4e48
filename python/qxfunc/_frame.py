"""pandas: bar columns found by name, several indicators from the words
that qxcalc takes, and the `df.qx` accessor."""
from dataclasses import dataclass, field
from typing import List, Optional

from . import _core
from . import _functions
from ._convert import pd
from ._table import INDICATORS

ADJUSTED_CLOSE = "Adj Close"


def _squeezed(name):
    return "".join(str(name).split()).replace("_", "").lower()


def find_column(frame, wanted):
    """The column named `wanted`: that very label, else the one label that
    equals it in any case ("Adj Close" also as adj_close, AdjClose, ...)."""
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


@dataclass
class Job:
    """One indicator of a frame() request, as qxcalc takes it."""
    name: str
    label: str                  # the words that asked for it: "VR 26"
    title: str                  # its label, the column's name: "VR(26)"
    numbers: List[float] = field(default_factory=list)
    series_column: Optional[str] = None  # --series COLUMN (EMA, DMA)
    ext: tuple = (0.0, 0.0)     # --ext V1,V2 (DDEXG)
    data_kind: int = 0          # --data-kind K (DDEXG)

    @property
    def indicator(self):
        return INDICATORS[self.name]


def parse_words(*texts):
    """Jobs from qxcalc's words, read by the host layer's parser as qxcalc
    reads them: "MTM 10", "EMA --series close 12" (or "EMA 12", the close),
    "DDEXG 1 0 --ext 2.5,0 --data-kind 2"; one text may hold several
    indicators, and a list or tuple stands for its texts."""
    words = [word for text in texts
             for part in (text if isinstance(text, (list, tuple)) else [text])
             for word in str(part).split()]
    return [Job(row["name"], row["words"], row["label"], list(row["numbers"]),
                row["series_column"], tuple(row["ext"]), row["data_kind"])
            for row in _core.parse_words(words, "close")]


def series_column(frame, wanted, adjusted=False):
    """The column that EMA or DMA smooths; the close is "Adj Close" when
    `adjusted`."""
    if adjusted and wanted.lower() == "close":
        wanted = ADJUSTED_CLOSE
    return find_column(frame, wanted)


def run_job(frame, job, adjusted=False):
    """The job's indicator over the DataFrame's bars, as a float32 array."""
    indicator = job.indicator
    function = getattr(_functions, indicator.function)
    if indicator.parameters[0].series:
        inputs = [series_column(frame, job.series_column or "close", adjusted)]
    else:
        columns = bar_columns(frame, indicator.inputs, adjusted)
        inputs = [columns[name] for name in indicator.inputs]
    options = {}
    if indicator.reads_result:
        options = {"ext": job.ext, "data_kind": job.data_kind}
    return function(*inputs, *job.numbers, **options).to_numpy()


def frame(bars, *words, adjusted=False):
    """Several indicators over a DataFrame of bars at once: a DataFrame with
    the same index and one column per indicator, headed by its label as
    qxcalc heads it: frame(df, "MTM 10", "VR 26", "EMA --series close 12")
    has the columns "MTM(10)", "VR(26)" and "EMA(close,12)"."""
    jobs = parse_words(*words)
    if not jobs:
        raise ValueError("no indicator given")
    values = [run_job(bars, job, adjusted) for job in jobs]
    result = pd.DataFrame(dict(enumerate(values)), index=bars.index)
    result.columns = [job.title for job in jobs]
    return result


class QxAccessor:
    """df.qx: the indicators over the DataFrame's bar columns (high, low,
    close, volume in any case; the close from "Adj Close" with
    adjusted=True). Each returns a Series on the DataFrame's index."""

    def __init__(self, bars):
        self._bars = bars

    def _fields(self, name, numbers, adjusted, **options):
        indicator = INDICATORS[name]
        columns = bar_columns(self._bars, indicator.inputs, adjusted)
        function = getattr(_functions, indicator.function)
        return function(*(columns[f] for f in indicator.inputs), *numbers, **options)

    def _series(self, name, column, numbers, adjusted):
        function = getattr(_functions, INDICATORS[name].function)
        return function(series_column(self._bars, column, adjusted), *numbers)

    def mtm(self, n, *, adjusted=False):
        return self._fields("MTM", (n,), adjusted)

    def vroc(self, n):
        return self._fields("VROC", (n,), False)

    def vr(self, n, *, adjusted=False):
        return self._fields("VR", (n,), adjusted)

    def vrxg(self, n, m, *, adjusted=False):
        return self._fields("VRXG", (n, m), adjusted)

    def volxg(self, n, s, k):
        return self._fields("VOLXG", (n, s, k), False)

    def cyovar(self, p1, p2, p3, p4, *, adjusted=False):
        return self._fields("CYOVAR", (p1, p2, p3, p4), adjusted)

    def kstvar(self, p1, p2, p3, p4, *, adjusted=False):
        return self._fields("KSTVAR", (p1, p2, p3, p4), adjusted)

    def dmki(self, n):
        return self._fields("DMKI", (n,), False)

    def ema(self, n, *, column="close", adjusted=False):
        return self._series("EMA", column, (n,), adjusted)

    def dma(self, w, *, column="close", adjusted=False):
        return self._series("DMA", column, (w,), adjusted)

    def ddexg(self, c, l=0, ext=(0.0, 0.0), data_kind=0, base=None):
        return self._fields("DDEXG", (c, l), False, ext=ext, data_kind=data_kind, base=base)

    def frame(self, *words, adjusted=False):
        """frame(df, *words): several indicators at once, by qxcalc's words."""
        return frame(self._bars, *words, adjusted=adjusted)

    def by_symbol(self, *words, symbol=None, adjusted=False, threads=None):
        """by_symbol(df, *words): the same for each symbol of a long-format
        DataFrame on its own."""
        from ._symbols import by_symbol
        return by_symbol(self._bars, *words, symbol=symbol, adjusted=adjusted,
                         threads=threads)


if pd is not None:
    pd.api.extensions.register_dataframe_accessor("qx")(QxAccessor)
