"""EMA and DMA beside pandas' exponentially weighted mean, EMA N as
ewm(span=N, adjust=False) and DMA W as ewm(alpha=W, adjust=False). Each
step is ewm's update of the previous stored value, rounded to single
precision once; over the series those roundings carry on, so the whole
agrees within 2 units in the last place for weights of 1/3 and more, and
within about half a unit divided by the weight for smaller ones."""
import numpy as np
import pytest

import qxfunc


def ulps_apart(float32_values, float64_values):
    spacing = np.spacing(np.abs(float64_values).astype(np.float32))
    return np.abs(float32_values.astype(np.float64) - float64_values) / spacing


# (function, its parameter, pandas' ewm arguments, the weight of the newest value)
SMOOTHINGS = [(qxfunc.ema, n, {"span": n}, 2 / (n + 1)) for n in (2, 3, 5, 12, 26, 200)] + [
    (qxfunc.dma, w, {"alpha": float(np.float32(w))}, float(np.float32(w)))
    for w in (0.05, 0.1, 0.3, 1 / 3, 0.5, 0.9, 1.0)]
IDS = [f"{f.__name__}-{p:.3g}" for f, p, _, _ in SMOOTHINGS]


@pytest.mark.parametrize("column", ["close", "volume"])
@pytest.mark.parametrize("function,parameter,ewm,weight", SMOOTHINGS, ids=IDS)
def test_agrees_with_ewm_over_the_sample(sample_frame, column, function, parameter, ewm, weight):
    series = sample_frame[column].astype(np.float32)
    expected = series.astype(np.float64).ewm(adjust=False, **ewm).mean().to_numpy()
    apart = ulps_apart(function(series, parameter).to_numpy(), expected).max()
    assert apart <= (2 if weight >= 1 / 3 - 1e-7 else 0.5 / weight + 1)


@pytest.mark.parametrize("column", ["close", "volume"])
@pytest.mark.parametrize("function,parameter,ewm,weight", SMOOTHINGS, ids=IDS)
def test_each_step_is_ewms_update_rounded_once(sample_frame, column, function, parameter, ewm,
                                               weight):
    series = sample_frame[column].astype(np.float32)
    stored = function(series, parameter).to_numpy()
    x = series.to_numpy().astype(np.float64)
    update = (1 - weight) * stored[:-1].astype(np.float64) + weight * x[1:]
    assert stored[0] == series.iloc[0]
    assert ulps_apart(stored[1:], update).max() <= 0.5 + 1e-6
