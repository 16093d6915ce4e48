"""The eleven indicators as data, read from the host layer's table."""
import types
from dataclasses import dataclass
from typing import Tuple

from . import _core


@dataclass(frozen=True)
class Parameter:
    symbol: str    # "N"
    meaning: str   # "period"
    whole: bool    # truncated to a whole number by the routine; else a float
    series: bool   # the values themselves (the X of EMA and DMA), not a number


@dataclass(frozen=True)
class Indicator:
    name: str                # "VR"; the look-back query is VR_CALC_PREV
    title: str               # "volume ratio"
    function: str            # the package's function: "vr"
    inputs: Tuple[str, ...]  # its array arguments: bar fields, or ("series",)
    parameters: Tuple[Parameter, ...]  # the routine's parameter slots in order
    output: str              # what each written position holds
    lookback: str            # the look-back query's answer: "whole(N) - 1"
    written: str             # the positions written: "from position N on"
    reads_result: bool       # adds to what the result holds (DDEXG)
    index: int               # position in the host table

    @property
    def numbers(self):
        """The parameters given as numbers: all but a series."""
        return tuple(p for p in self.parameters if not p.series)


def _indicator(index, row):
    parameters = tuple(
        Parameter(symbol, meaning, whole, row["series_first"] and k == 0)
        for k, (symbol, meaning, whole) in enumerate(row["parameters"]))
    source = parameters[row["lookback_slot"] - 1]
    lookback = ("0, as the first parameter is a series" if source.series
                else f"whole({source.symbol}) - 1")
    inputs = ("series",) if row["series_first"] else tuple(row["fields"])
    return Indicator(row["name"], row["title"], row["name"].lower(), inputs, parameters,
                     row["output"], lookback, row["written"], row["reads_result"], index)


INDICATORS = types.MappingProxyType(
    {row["name"]: _indicator(k, row) for k, row in enumerate(_core.indicator_table())})


def find(name):
    """The indicator of that name, in any case."""
    if isinstance(name, Indicator):
        return name
    found = INDICATORS.get(name) or (INDICATORS.get(name.upper()) if isinstance(name, str) else None)
    if found is None:
        raise ValueError(f"unknown indicator {name!r}; the indicators are {' '.join(INDICATORS)}")
    return found
