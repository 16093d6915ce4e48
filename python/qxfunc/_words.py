"""qxcalc's words for indicators ("MTM 10", "EMA --series close 12") as
jobs, for frame() and by_symbol."""
from dataclasses import dataclass, field
from typing import List, Optional

from . import _core
from ._table import INDICATORS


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
    """The jobs that qxcalc's words ask for.

    Parameters
    ----------
    *texts : str or sequence of str
        "MTM 10", "EMA --series close 12" (or "EMA 12", the close), "DDEXG
        1 0 --ext 2.5,0 --data-kind 2"; one text may hold several
        indicators, and a list or tuple stands for its texts.

    Returns
    -------
    list of Job
        One per indicator, with its label, numbers and options.

    Raises
    ------
    ValueError
        For an unknown indicator, or parameters it does not take.

    Examples
    --------
    >>> import qxfunc
    >>> [job.name for job in qxfunc.parse_words("MTM 10 VR 26")]
    ['MTM', 'VR']
    """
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
