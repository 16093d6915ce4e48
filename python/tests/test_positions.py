"""first_index() and written_range() from the indicators' rules, against
the positions that the routines write on random series, refusals as the
functions give them."""
import numpy as np
import pytest

import qxfunc

# The words, and what call() takes for them beside the bars.
CASES = [
    (("MTM", 10), ()),
    (("VROC", 3), ()),
    (("VR", 26), ()),
    (("VRXG", 10, 5), ()),
    (("VOLXG", 5, 2, 1.5), ()),
    (("VOLXG", 5, -3, 1.5), ()),
    (("CYOVAR", 10, 15, 20, 30), ()),
    (("KSTVAR", 0, 1, 2, 3), ()),
    (("DMKI", 14.9), ()),
    (("EMA", 12), ("close",)),
    (("DMA", 0.3), ("close",)),
]


@pytest.mark.parametrize("words,series", CASES, ids=[" ".join(map(str, w)) for w, _ in CASES])
@pytest.mark.parametrize("count", [1, 4, 40, 300])
def test_rule_gives_the_positions_written(words, series, count):
    random = np.random.default_rng(count)
    bars = {f: random.uniform(1, 100, count).astype(np.float32)
            for f in ("high", "low", "close", "volume")}
    params = tuple(bars[s] for s in series) + words[1:]
    written = np.flatnonzero(qxfunc.call(words[0], bars, params).written)
    positions = qxfunc.written_range(*words, bars=count)
    assert list(positions) == list(written)
    assert qxfunc.first_index(*words, bars=count) == (written[0] if len(written) else None)


def test_first_index_without_bars_and_ddexg_by_data_kind():
    assert qxfunc.first_index("mtm", 10) == 10
    assert qxfunc.first_index("CYOVAR", 10, 15, 20, 30) == 30
    assert qxfunc.first_index("VOLXG", 5, -7, 2) == 0
    # N + S beyond the 32-bit range: past every series.
    assert qxfunc.written_range("VOLXG", 2**30 + 2**29, 2**30, 2) == range(0)
    assert qxfunc.written_range("DDEXG", 3, 0, bars=5) == range(4, 5)
    assert qxfunc.written_range("DDEXG", 1, 0, bars=5, data_kind=2) == range(0, 5)
    assert qxfunc.first_index("DDEXG", 1, 0, bars=5) is None


def test_refused_parameters_raise_as_the_functions_do():
    with pytest.raises(qxfunc.RefusedError, match="MTM: the period N must be at least 1; got 0"):
        qxfunc.first_index("MTM", 0.5)
    with pytest.raises(qxfunc.RefusedError, match="EMA: needs at least one bar"):
        qxfunc.first_index("EMA", 12, bars=0)
