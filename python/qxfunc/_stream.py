"""Live bars: a stream of one indicator, fed a bar at a time, whose values
are always the bits that the indicator gives over all bars so far."""
from collections.abc import Mapping
from typing import NamedTuple

import numpy as np

from . import _core
from ._convert import number
from ._columns import ADJUSTED_CLOSE, _squeezed
from ._words import parse_words
from ._functions import RefusedError


_DOUBLES = (float, np.float64)


class Change(NamedTuple):
    """The positions first .. last whose values a call changed, and their
    values (float32, NaN where the routine writes nothing); empty when
    nothing changed."""
    first: int
    last: int
    values: np.ndarray


def _request(words):
    jobs = parse_words(*words)
    if len(jobs) != 1:
        got = ", ".join(job.label for job in jobs) or "none"
        raise ValueError(f"a stream takes one indicator; got {got}")
    job = jobs[0]
    indicator = job.indicator
    numbers = [number(x, p.symbol) for x, p in zip(job.numbers, indicator.numbers)]
    if indicator.parameters[0].series:
        numbers.insert(0, 0.0)
    return job, (indicator.index, numbers, None, job.ext[0], job.ext[1], job.data_kind)


def _lookup(row, name):
    """row[name], the name matched as find_column matches it."""
    if name in row:
        return row[name]
    squeeze = name.lower() == ADJUSTED_CLOSE.lower()
    key = _squeezed(name) if squeeze else name.lower()
    matches = [k for k in row.keys()
               if isinstance(k, str) and (_squeezed(k) if squeeze else k.lower()) == key]
    if len(matches) > 1:
        raise ValueError(f"several fields could be {name!r}: {', '.join(map(repr, matches))}")
    if not matches:
        raise KeyError(name)
    return row[matches[0]]


class Stream:
    """One indicator over live bars, in the words that frame() takes:
    Stream("VR 26"), Stream("EMA --series close 12").

    push() appends a closed bar, update() replaces the forming (last) one,
    any number of times; both take the bar's fields by name (high, low,
    close, volume; those the indicator reads) or a row of a DataFrame or a
    mapping, and return the Change. After every call `values` equals what
    the indicator gives over all bars so far, bit for bit. A stream pickles
    through its saved state (save(), Stream.restore())."""

    def __init__(self, *words, adjusted=False):
        self._words = words
        self._adjusted = adjusted
        self._job, self._args = _request(words)
        stream, sentence, lookback = _core.make_stream(*self._args)
        if sentence is not None:
            raise RefusedError(sentence, self._job.name, lookback)
        self._core = stream
        indicator = self._job.indicator
        if indicator.parameters[0].series:
            column = self._job.series_column or "close"
            self._fields = {"close": column}
        else:
            self._fields = {name: name for name in indicator.inputs}
        if adjusted and self._fields.get("close", "").lower() == "close":
            self._fields["close"] = ADJUSTED_CLOSE

    @property
    def label(self):
        """The stream's label, as every front end heads its output: "VR(26)"."""
        return self._job.title

    def _bar(self, row, fields):
        if row is not None and fields:
            raise TypeError(f"{self.label}: give a row or fields by name, not both")
        source = fields if row is None else row
        if not isinstance(source, Mapping) and not hasattr(source, "keys"):
            raise TypeError(f"{self.label}: a bar is a row (a mapping or a DataFrame row); "
                            f"got {type(source).__name__}")
        bar = {"high": 0.0, "low": 0.0, "close": 0.0, "volume": 0.0}
        missing = []
        for field, name in self._fields.items():
            try:
                value = _lookup(source, name)
            except KeyError:
                missing.append(name)
                continue
            # A double (a float, or numpy's float64 in a DataFrame's row) the
            # extension rounds once to float32, as number() would; anything
            # else goes through number()'s checks.
            bar[field] = (value if type(value) in _DOUBLES
                          else number(value, f"{self.label}: {name}"))
        if missing:
            raise KeyError(f"{self.label} reads {', '.join(self._fields.values())}; "
                           f"the bar has no {', '.join(missing)}")
        return bar["high"], bar["low"], bar["close"], bar["volume"]

    def push(self, row=None, /, **fields):
        """Appends a closed bar; returns the Change."""
        return Change(*self._core.push(*self._bar(row, fields)))

    def update(self, row=None, /, **fields):
        """Replaces the forming bar (before any bar, starts one); returns
        the Change."""
        return Change(*self._core.update(*self._bar(row, fields)))

    @property
    def values(self):
        """The values so far, a float32 array (NaN where nothing is written)."""
        return self._core.values()

    @property
    def written(self):
        """True at the positions that the routine writes."""
        return self._core.written()

    @property
    def returned(self):
        """What the routine returns over the bars so far."""
        return self._core.returned

    @property
    def lookback(self):
        """The look-back query's answer."""
        return self._core.lookback

    def __len__(self):
        return self._core.size

    def save(self):
        """The stream's whole state as bytes (versioned and checksummed)."""
        return self._core.save()

    @classmethod
    def restore(cls, saved, *words, adjusted=False):
        """The stream of `words` that save() wrote into `saved`; ValueError
        for bytes of another request, another version or damaged ones."""
        stream = cls(*words, adjusted=adjusted)
        stream._core = _core.restore_stream(bytes(saved), *stream._args)
        return stream

    def __reduce__(self):
        return (_restore, (self.save(), self._words, self._adjusted))

    def __repr__(self):
        return f"Stream({self.label!r}, {len(self)} bars)"


def _restore(saved, words, adjusted):
    return Stream.restore(saved, *words, adjusted=adjusted)
