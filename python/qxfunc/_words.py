"""qxcalc's words for indicators ("MTM 10", "EMA --series close 12") as
jobs, for frame() and by_symbol, read by the host layer's grammar as qxcalc
reads them."""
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
    title: str = ""             # the output's label: "VR(26)", "EMA(close,12)"

    @property
    def indicator(self):
        return INDICATORS[self.name]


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
    return [Job(row["name"], row["words"], list(row["numbers"]), row["series_column"],
                tuple(row["ext"]), row["data_kind"], row["title"])
            for row in _core.parse_words(words)]
