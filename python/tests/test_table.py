"""qxfunc.INDICATORS, the host layer's table, and lookback()."""
import inspect

import numpy as np
import pytest

import qxfunc


def test_table_describes_each_function():
    assert sorted(qxfunc.INDICATORS) == sorted(
        ["MTM", "VROC", "VR", "VRXG", "VOLXG", "CYOVAR", "KSTVAR", "DMKI", "EMA", "DMA", "DDEXG"])
    for name, indicator in qxfunc.INDICATORS.items():
        function = getattr(qxfunc, indicator.function)
        arguments = list(inspect.signature(function).parameters)
        wanted = list(indicator.inputs) + [p.symbol.lower() for p in indicator.numbers]
        assert arguments[:len(wanted)] == wanted, name


def test_table_rows():
    vr, ema, volxg = (qxfunc.INDICATORS[n] for n in ("VR", "EMA", "VOLXG"))
    assert vr.inputs == ("close", "volume") and vr.lookback == "whole(N) - 1"
    assert [(p.symbol, p.meaning, p.whole) for p in vr.parameters] == [("N", "period", True)]
    assert ema.inputs == ("series",) and ema.parameters[0].series
    assert ema.lookback == "0, as the first parameter is a series"
    assert volxg.parameters[2] == qxfunc.Parameter("K", "surge factor", False, False)
    assert volxg.lookback == "whole(S) - 1"
    assert qxfunc.INDICATORS["DDEXG"].reads_result


LOOKBACKS = [
    (("MTM", 10), 9), (("VR", 26.9), 25), (("VROC", 0.5), -1), (("DMKI", -3.2), -4),
    (("EMA", 12), 0), (("DMA", 0.3), -1), (("DMA", 5.9), 4), (("VRXG", 10, 5), 4),
    (("VOLXG", 5, 2, 1.5), 1), (("CYOVAR", 5, 10, 20, 40), 9), (("KSTVAR", 0, 1, 2, 3), 0),
    (("DDEXG", 1), -1), (("ddexg", 1, 7), 6),
]


@pytest.mark.parametrize("args,answer", LOOKBACKS)
def test_lookback_answers_as_the_query_on_the_functions_request(args, answer):
    assert qxfunc.lookback(*args) == answer
    name, numbers = args[0], list(args[1:])
    indicator = qxfunc.INDICATORS[name.upper()]
    if len(numbers) < len(indicator.numbers):
        numbers.append(0)
    close = np.linspace(10, 20, 60, dtype=np.float32)
    params = [close, *numbers] if indicator.parameters[0].series else numbers
    bars = {"close": close, "high": close, "low": close, "volume": close}
    try:
        assert qxfunc.call(name, bars, params).lookback == answer
    except qxfunc.RefusedError as error:
        assert error.lookback == answer


def test_package_docstring_examples():
    import doctest
    outcome = doctest.testmod(qxfunc, optionflags=doctest.NORMALIZE_WHITESPACE)
    assert outcome.attempted >= 4 and outcome.failed == 0
