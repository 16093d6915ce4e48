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
    numbers: List[float] = field(default_factory=list)
    series_column: Optional[str] = None  # --series COLUMN (EMA, DMA)
    ext: tuple = (0.0, 0.0)     # --ext V1,V2 (DDEXG)
    data_kind: int = 0          # --data-kind K (DDEXG)

    @property
    def indicator(self):
        return INDICATORS[self.name]


def _syntax(indicator):
    words = [p.symbol for p in indicator.numbers]
    if indicator.parameters[0].series:
        words.insert(0, "[--series COLUMN]")
    if indicator.reads_result:
        words.append("[--ext V1,V2] [--data-kind K]")
    return " ".join(words)


def _float_word(word, what):
    try:
        return _core.parse_float32(word)
    except ValueError as error:
        raise ValueError(f"{what}: {error}") from None


def parse_words(*texts):
    """Jobs from qxcalc's words: "MTM 10", "EMA --series close 12" (or
    "EMA 12", the close), "DDEXG 1 0 --ext 2.5,0 --data-kind 2"; one text
    may hold several indicators, and a list or tuple stands for its texts."""
    words = [word for text in texts
             for part in (text if isinstance(text, (list, tuple)) else [text])
             for word in str(part).split()]
    jobs = []
    position = 0

    def take_value(option):
        nonlocal position
        if position + 1 >= len(words):
            raise ValueError(f"{option} needs a value after it")
        position += 1
        jobs[-1].label += " " + words[position]
        return words[position]

    while position < len(words):
        word = words[position]
        indicator = INDICATORS.get(word.upper())
        if indicator is not None:
            jobs.append(Job(indicator.name, indicator.name))
        elif not jobs:
            raise ValueError(f"{word!r}: unknown indicator; the indicators are {' '.join(INDICATORS)}")
        else:
            job = jobs[-1]
            job.label += " " + word
            indicator = job.indicator
            if word == "--series" and indicator.parameters[0].series:
                if job.series_column is not None:
                    raise ValueError(f"{job.label}: --series given twice")
                job.series_column = take_value(word)
            elif word == "--ext" and indicator.reads_result:
                pair = take_value(word).split(",")
                if len(pair) != 2:
                    raise ValueError(f"{job.label}: --ext needs two numbers V1,V2")
                job.ext = tuple(_float_word(x, job.label) for x in pair)
            elif word == "--data-kind" and indicator.reads_result:
                kind = _float_word(take_value(word), job.label)
                if not (-2**31 <= kind < 2**31 and kind.is_integer()):
                    raise ValueError(f"{job.label}: the data kind must be a 32-bit whole number")
                job.data_kind = int(kind)
            elif word.startswith("--"):
                raise ValueError(f"{job.label}: {indicator.name} takes {_syntax(indicator)}")
            elif len(job.numbers) >= len(indicator.numbers):
                raise ValueError(f"{word!r}: unknown indicator, or one parameter too many for "
                                 f"{indicator.name}, which takes {_syntax(indicator)}")
            else:
                job.numbers.append(_float_word(word, job.label))
        position += 1
    for job in jobs:
        if len(job.numbers) != len(job.indicator.numbers):
            raise ValueError(f"{job.label}: {job.name} takes {_syntax(job.indicator)}")
    return jobs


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
    the same index and one column per indicator, headed by its words, e.g.
    frame(df, "MTM 10", "VR 26", "EMA --series close 12")."""
    jobs = parse_words(*words)
    if not jobs:
        raise ValueError("no indicator given")
    values = [run_job(bars, job, adjusted) for job in jobs]
    result = pd.DataFrame(dict(enumerate(values)), index=bars.index)
    result.columns = [job.label for job in jobs]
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


if pd is not None:
    pd.api.extensions.register_dataframe_accessor("qx")(QxAccessor)
