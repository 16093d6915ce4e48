"""Refused requests: RefusedError (a ValueError) with the host layer's
sentence, and nothing changed."""
import numpy as np
import pytest

import qxfunc

CLOSE = np.array([10, 11, 12, 11, 13, 14, 12, 15], np.float32)
VOLUME = np.array([100, 120, 90, 300, 80, 110, 95, 400], np.float32)

REFUSALS = [
    (lambda: qxfunc.mtm(CLOSE, 0), "MTM: the period N must be at least 1; got 0"),
    (lambda: qxfunc.mtm(CLOSE, 0.5), "MTM: the period N must be at least 1; got 0.5, taken as 0"),
    (lambda: qxfunc.mtm(CLOSE, 3e9),
     "MTM: the period N must be at least 1; got 3e+09, taken as -2147483648"),
    (lambda: qxfunc.vroc(VOLUME, float("nan")), "VROC: the period N must be at least 1; got nan"),
    (lambda: qxfunc.vr(CLOSE, VOLUME, -2), "VR: the period N must be at least 1; got -2"),
    (lambda: qxfunc.vrxg(CLOSE, VOLUME, 5, 6),
     "VRXG: the averaging length M must be at most the period N (5); got 6"),
    (lambda: qxfunc.volxg(VOLUME, 5, 5, 1.0),
     "VOLXG: the shift S must be less than the period N (5); got 5"),
    (lambda: qxfunc.cyovar(CLOSE, 1, 2, 2, 3),
     "CYOVAR: the third period P3 must be greater than P2 (2); got 2"),
    (lambda: qxfunc.kstvar(CLOSE, -1, 2, 3, 4),
     "KSTVAR: the first period P1 must be at least 0; got -1"),
    (lambda: qxfunc.dmki(CLOSE, CLOSE, 0), "DMKI: the period N must be at least 1; got 0"),
    (lambda: qxfunc.ema(CLOSE, 0), "EMA: the period N must be at least 1; got 0"),
    (lambda: qxfunc.ema(np.array([], np.float32), 3), "EMA: needs at least one bar; got 0"),
    (lambda: qxfunc.dma(CLOSE, 0), "DMA: the weight W must be greater than 0; got 0"),
    (lambda: qxfunc.dma(CLOSE, float("nan")), "DMA: the weight W must be greater than 0; got nan"),
    # The raw request: slots the functions always fill correctly.
    (lambda: qxfunc.call("MTM", {"close": CLOSE}, []),
     "MTM: the period N (param1) is missing"),
    (lambda: qxfunc.call("MTM", {"close": CLOSE}, [5, 1]),
     "MTM: takes 1 parameter, but param2 is present"),
    (lambda: qxfunc.call("VRXG", {"close": CLOSE}, [5, 2, 1]),
     "VRXG: takes 2 parameters, but param3 is present"),
    (lambda: qxfunc.call("MTM", {"close": CLOSE}, [CLOSE]),
     "MTM: the period N must be a number, not a series"),
    (lambda: qxfunc.call("EMA", {"close": CLOSE}, [5, 3]),
     "EMA: the series X must be a series, not a number"),
    (lambda: qxfunc.call("EMA", {"close": CLOSE}, [CLOSE, None]),
     "EMA: the period N (param2) is missing"),
    (lambda: qxfunc.call("DDEXG", {"volume": VOLUME}, [1]),
     "DDEXG: the look-back length L (param2) is missing"),
]


@pytest.mark.parametrize("request_,sentence", REFUSALS, ids=[s for _, s in REFUSALS])
def test_refusal_raises_the_host_layers_sentence(request_, sentence):
    with pytest.raises(qxfunc.RefusedError) as caught:
        request_()
    assert str(caught.value) == sentence
    assert isinstance(caught.value, ValueError)
    assert caught.value.indicator == sentence.split(":")[0]
    assert caught.value.reason == sentence.split(": ", 1)[1]


def test_sentence_is_the_one_qxcalc_gives(qxcalc):
    import subprocess
    from conftest import SAMPLE
    run = subprocess.run([str(qxcalc), str(SAMPLE), "VRXG", "5", "6"], capture_output=True,
                         text=True)
    assert run.returncode == 2
    with pytest.raises(qxfunc.RefusedError) as caught:
        qxfunc.vrxg(CLOSE, VOLUME, 5, 6)
    assert run.stderr.strip() == f"qxcalc: VRXG 5 6: refused: {caught.value.reason}"


def test_refused_call_changes_nothing_it_was_given():
    result = np.arange(8, dtype=np.float32)
    close, before = CLOSE.copy(), result.copy()
    with pytest.raises(qxfunc.RefusedError) as caught:
        qxfunc.call("VR", {"close": close}, [0], result=result)
    assert np.array_equal(result, before) and np.array_equal(close, CLOSE)
    assert caught.value.lookback == -1  # the query still answers: whole(0) - 1


def test_negative_return_is_not_an_error():
    # CYOVAR with P1 = 0 returns whole(P1) - 1 = -1 after writing: an
    # answer, not a refusal.
    close = np.array([5, 6, 7, 8, 9], np.float32)
    outcome = qxfunc.call("CYOVAR", {"close": close}, [0, 1, 2, 3])
    assert outcome.returned == -1 and outcome.written.tolist() == [False] * 3 + [True] * 2
    expected = np.where(outcome.written, outcome.result, np.float32(np.nan))
    assert np.array_equal(qxfunc.cyovar(close, 0, 1, 2, 3), expected, equal_nan=True)
