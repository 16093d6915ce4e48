"""Which positions an indicator writes, from its own rule, without
computing it: first_index("MTM", 10) is 10."""
from . import _core
from ._table import find

# A series as long as a host can pass: the rule's range before any end.
_LONGEST = 2**31 - 1


def written_range(name, *params, bars=None, data_kind=0):
    """The positions that the indicator writes over `bars` bars (by default
    a series as long as a host can pass) for these number parameters, as a
    range: range(10, 100) for MTM 10 over 100 bars, range(30, 100) for
    CYOVAR 10 15 20 30, range(0, 100) for EMA and DMA (the series they
    smooth is not a parameter here). Empty where nothing is written. Within
    it MTM leaves the positions whose earlier close is not above 0 and VROC
    those whose volume is not above 0; every other indicator writes all of
    them. DDEXG's depend on `data_kind`. Raises RefusedError where the
    routine refuses the parameters."""
    from ._functions import RefusedError
    indicator = find(name)
    count = _LONGEST if bars is None else int(bars)
    first, last, _, sentence, lookback = _core.written_range(
        indicator.index, count, [float(p) for p in params], int(data_kind))
    if sentence is not None:
        raise RefusedError(sentence, indicator.name, lookback)
    return range(first, last + 1) if first <= last else range(0)


def first_index(name, *params, bars=None, data_kind=0):
    """The index of the first position that the indicator writes over
    `bars` bars: 10 for MTM 10, 30 for CYOVAR 10 15 20 30, N + S for VOLXG
    N S K, 0 for EMA and DMA; None where nothing is written (bars too few
    for the period). See written_range() for the positions after it."""
    positions = written_range(name, *params, bars=bars, data_kind=data_kind)
    return positions.start if positions else None
