"""Shared fixtures: the sample bars, and qxcalc's output over them."""
import csv
import os
import pathlib
import subprocess

import numpy as np
import pandas as pd
import pytest
from hypothesis import settings

from qxfunc import _core

# No example database left in the working folder.
settings.register_profile("qxfunc", database=None)
settings.load_profile("qxfunc")

REPO = pathlib.Path(__file__).resolve().parents[2]
SAMPLE = REPO / "data" / "sample.csv"


def bits(values):
    return np.asarray(values, dtype=np.float32).view(np.uint32)


def same_bits(actual, expected):
    """Bit for bit, NaN payloads included."""
    return np.array_equal(bits(actual), bits(expected))


@pytest.fixture(scope="session")
def qxcalc():
    path = pathlib.Path(os.environ.get("QXCALC", REPO / "build" / "native" / "qxcalc"))
    if not path.exists():
        pytest.fail(f"{path} is missing: build the native preset first (or set QXCALC)")
    return path


@pytest.fixture(scope="session")
def sample_columns():
    """The sample's columns read as qxcalc reads them: each field straight
    into single precision."""
    with open(SAMPLE, newline="") as f:
        rows = list(csv.DictReader(f))
    columns = {name: np.array([_core.parse_float32(row[name]) for row in rows], np.float32)
               for name in ("open", "high", "low", "close", "volume")}
    columns["date"] = [row["date"] for row in rows]
    return columns


@pytest.fixture(scope="session")
def sample_frame():
    return pd.read_csv(SAMPLE, index_col="date", parse_dates=True)


def run_qxcalc(qxcalc, words, bars=SAMPLE):
    """qxcalc's table and, export by export, its report ("returned 9,
    look-back 9", from the --verbose lines "MTM(10): first value at row 11
    (2016-01-18); returned 9; look-back 9") for the given words."""
    done = subprocess.run([str(qxcalc), str(bars), "--verbose", *words],
                          capture_output=True, text=True, check=True)
    reports = [", ".join(line.split("; ")[-2:])
               for line in done.stderr.splitlines() if "; returned " in line]
    table = list(csv.reader(done.stdout.splitlines()))
    return table[0], table[1:], reports


def qxcalc_column(text):
    """(values, written) of a column as qxcalc writes it: an empty field was
    not written; a number is read straight into single precision."""
    written = np.array([t != "" for t in text])
    values = np.array([_core.parse_float32(t) if t else np.nan for t in text], np.float32)
    return values, written


def comparable(values):
    """Bits, with each NaN reduced to its sign and quiet bit: text keeps no
    payload."""
    b = bits(values)
    nan = (b & 0x7F800000) == 0x7F800000
    nan &= (b & 0x007FFFFF) != 0
    return np.where(nan, (b & 0x80000000) | 0x7FC00000, b)
