"""What to do with missing values (NaN) in the bars, as qxcalc's
--missing: "nan" computes them as they stand, "previous" carries the last
value before a gap forward, "drop" leaves the row out of the computation
and puts NaN at it in the result."""
import numpy as np

POLICIES = ("nan", "previous", "drop")


def check_policy(missing):
    if missing not in POLICIES:
        raise ValueError(f"missing: one of {', '.join(map(repr, POLICIES))}; got {missing!r}")
    return missing


def carried_forward(values):
    """Each NaN replaced by the last value before it; NaN before the first
    value stays."""
    gaps = np.isnan(values)
    if not gaps.any():
        return values
    source = np.where(gaps, 0, np.arange(len(values)))
    np.maximum.accumulate(source, out=source)
    return values[source]


def present_rows(arrays):
    """The rows where none of the arrays holds NaN."""
    gaps = np.zeros(len(arrays[0]), dtype=bool)
    for values in arrays:
        gaps |= np.isnan(values)
    return ~gaps


def scattered(values, kept):
    """`values` computed over the kept rows, back at those rows, NaN at the
    others."""
    full = np.full(len(kept), np.nan, dtype=np.float32)
    full[kept] = values
    return full
