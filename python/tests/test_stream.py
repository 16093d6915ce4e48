"""qxfunc.Stream: after every push and update the values are the batch's
bits over the bars so far, and every changed position is reported."""
import pickle
import subprocess
import sys

import numpy as np
import pandas as pd
import pytest

import qxfunc
from conftest import REPO, SAMPLE, bits, same_bits

WORDS = ["MTM 3", "VROC 2", "VR 4", "VRXG 4 2", "VOLXG 4 1 1.5", "VOLXG 3 -2 1.2",
         "CYOVAR 1 2 3 5", "KSTVAR 1 3 4 6", "DMKI 4", "EMA 8", "DMA 0.3",
         "DDEXG 7 0 --data-kind 1", "DDEXG 1 0 --ext 2.5,0 --data-kind 2"]


def random_bar(rng):
    special = [np.nan, np.inf, -np.inf, 0.0, -3.0]
    price = lambda: (special[rng.integers(5)] if rng.random() < 0.15
                     else float(rng.integers(9000, 11000)) / 100)
    volume = (float(rng.integers(0, 10**5)) if rng.random() < 0.8
              else [2.0**24 + 1, 3e38, np.nan, -5.0][rng.integers(4)])
    return dict(high=price(), low=price(), close=price(), volume=volume)


@pytest.mark.parametrize("words", WORDS)
def test_every_call_gives_the_batch_bits(words):
    rng = np.random.default_rng(len(words))
    stream = qxfunc.Stream(words)
    rows = []
    before = np.empty(0, np.float32)
    for _ in range(70):
        bar = random_bar(rng)
        if rows and rng.random() < 0.4:
            rows[-1] = bar
            change = stream.update(**bar)
        else:
            rows.append(bar)
            change = stream.push(**bar)
        expected = qxfunc.frame(pd.DataFrame(rows), words).iloc[:, 0].to_numpy()
        assert same_bits(stream.values, expected)
        was = np.full(len(rows), np.float32(np.nan))
        was[:len(before)] = before
        moved = np.flatnonzero(bits(was) != bits(expected))
        assert all(change.first <= p <= change.last for p in moved)
        assert same_bits(change.values, expected[change.first:change.last + 1])
        before = stream.values


def test_rows_of_a_dataframe_and_pickling_continue_the_same_stream():
    bars = pd.read_csv(SAMPLE).iloc[:120]
    stream = qxfunc.Stream("EMA --series open 12")
    for k, (_, row) in enumerate(bars.iterrows()):
        stream.push(row)
        if k % 40 == 39:
            stream = pickle.loads(pickle.dumps(stream))
    assert same_bits(stream.values, qxfunc.ema(bars["open"], 12))
    assert stream.returned == 0 and len(stream) == 120


def test_refusals_and_foreign_or_damaged_state():
    with pytest.raises(qxfunc.RefusedError, match="MTM: the period N must be at least 1; got 0"):
        qxfunc.Stream("MTM 0")
    with pytest.raises(ValueError, match="one indicator"):
        qxfunc.Stream("MTM 3 VR 4")
    stream = qxfunc.Stream("VR 4")
    with pytest.raises(KeyError, match="the bar has no volume"):
        stream.push(close=10.0)
    stream.push(close=10.0, volume=5)
    saved = stream.save()
    with pytest.raises(ValueError, match="for VR 4, not for VR 5"):
        qxfunc.Stream.restore(saved, "VR 5")
    damaged = bytearray(saved)
    damaged[-20] ^= 1
    with pytest.raises(ValueError, match="damaged"):
        qxfunc.Stream.restore(bytes(damaged), "VR 4")


def test_live_replay_example_matches_the_batch():
    run = subprocess.run([sys.executable, str(REPO / "python" / "examples" / "live_replay.py"),
                          str(SAMPLE)], capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    assert "the same bits as the batch" in run.stdout


def test_the_live_guide_example_prints_what_it_says():
    guide = (REPO / "docs" / "live.md").read_text()
    example = guide.split("```python\n", 1)[1].split("```", 1)[0]
    run = subprocess.run([sys.executable, "-c", example], capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    lines = run.stdout.splitlines()
    assert lines[0] == "3 3 [180.]"
    assert lines[1] == lines[2] == "[ nan  nan  nan 180.]"
    assert lines[3] == "[28.] [28.]"
    assert lines[4] == "the saved stream is for VR 3, not for VR 4"
