#!/usr/bin/env python3
"""qxcalc over the sample bars against direct calls of the module: for every
export, the same return value and look-back answer, the same positions
written and the same bits in them.

The module is called here through ctypes, with requests and sentinels of
this test's own, so the check does not lean on qxcalc's reader, request or
written-position logic.

usage: test_sample.py QXCALC LIBQXFUNC.so BARS.csv
"""
import csv
import ctypes
import math
import struct
import subprocess
import sys

JOBS = [
    ["MTM", "10"],
    ["VROC", "12"],
    ["VR", "26"],
    ["VRXG", "10", "5"],
    ["VOLXG", "5", "1", "2.0"],
    ["CYOVAR", "5", "10", "20", "40"],
    ["KSTVAR", "0", "1", "2", "3"],
    ["DMKI", "14"],
    ["EMA", "--series", "close", "12"],
    ["DMA", "--series", "volume", "0.3"],
    ["DDEXG", "1", "0", "--ext", "2.5,0", "--data-kind", "2"],
    ["DDEXG", "3", "0"],
]

# Result contents that differ from qxcalc's own sentinels.
SENTINELS = (0x7F812345, 0xFFB00BAD)


class BarRecord(ctypes.Structure):
    _fields_ = [("unread0", ctypes.c_ubyte * 8), ("high", ctypes.c_float),
                ("low", ctypes.c_float), ("close", ctypes.c_float),
                ("volume", ctypes.c_float), ("unread1", ctypes.c_ubyte * 8)]


class ExtRecord(ctypes.Structure):
    _fields_ = [("unread0", ctypes.c_ubyte * 20), ("extValue1", ctypes.c_float),
                ("unread1", ctypes.c_ubyte * 36), ("extValue2", ctypes.c_float)]


FloatPointer = ctypes.POINTER(ctypes.c_float)


class CalcRequest(ctypes.Structure):
    _fields_ = [("hostData", ctypes.c_ubyte * 20), ("barCount", ctypes.c_int32),
                ("bars", ctypes.POINTER(BarRecord)),
                ("extData", ctypes.POINTER(ExtRecord)),
                ("param1Start", ctypes.c_int32), ("param1", FloatPointer),
                ("param2", FloatPointer), ("param3", FloatPointer),
                ("param4", FloatPointer), ("result", FloatPointer),
                ("dataKind", ctypes.c_int32)]


def bits(x):
    return struct.unpack("<I", struct.pack("<f", x))[0]


def from_bits(b):
    return struct.unpack("<f", struct.pack("<I", b))[0]


def text_bits(text):
    """Bits of a number as qxcalc prints it; NaNs keep only their sign."""
    value = float(text)
    if math.isnan(value):
        return 0xFFC00000 if text.startswith("-") else 0x7FC00000
    return bits(value)


def comparable(b):
    """NaN payloads do not survive text: keep the sign of a NaN only."""
    if (b & 0x7F800000) == 0x7F800000 and (b & 0x007FFFFF):
        return (b & 0x80000000) | 0x7FC00000
    return b


class Library:
    def __init__(self, path, rows):
        self.module = ctypes.CDLL(path)
        self.count = len(rows)
        self.bars = (BarRecord * self.count)()
        self.columns = {}
        for i, row in enumerate(rows):
            for field in ("high", "low", "close", "volume"):
                setattr(self.bars[i], field, float(row[field]))
        for name in rows[0]:
            try:
                values = [float(row[name]) for row in rows]
            except ValueError:
                continue
            self.columns[name] = (ctypes.c_float * self.count)(*values)

    def call(self, job, initial):
        """Return value, look-back answer and result of one call, the
        result holding `initial` (a list of bit patterns) on entry."""
        name, words = job[0], job[1:]
        request = CalcRequest()
        request.barCount = self.count
        request.bars = self.bars
        ext = ExtRecord()
        request.extData = ctypes.pointer(ext)
        request.param1Start = -1
        slots = ["param1", "param2", "param3", "param4"]
        keep = []
        i = 0
        while i < len(words):
            word = words[i]
            if word == "--series":
                request.param1Start = 0
                request.param1 = ctypes.cast(self.columns[words[i + 1]],
                                             FloatPointer)
                slots.pop(0)
                i += 2
            elif word == "--ext":
                ext.extValue1, ext.extValue2 = map(float, words[i + 1].split(","))
                i += 2
            elif word == "--data-kind":
                request.dataKind = int(words[i + 1])
                i += 2
            else:
                number = ctypes.c_float(float(word))
                keep.append(number)
                setattr(request, slots.pop(0), ctypes.pointer(number))
                i += 1
        result = (ctypes.c_float * self.count)()
        raw = struct.pack(f"<{self.count}I", *initial)
        ctypes.memmove(result, raw, len(raw))
        request.result = ctypes.cast(result, FloatPointer)
        returned = getattr(self.module, "QX" + name)(ctypes.byref(request))
        lookback = getattr(self.module, "QX" + name + "_CALC_PREV")(
            ctypes.byref(request))
        out = struct.unpack(f"<{self.count}I", ctypes.string_at(result, len(raw)))
        return returned, lookback, list(out)


def main():
    qxcalc, library_path, sample = sys.argv[1:4]
    with open(sample, newline="") as f:
        rows = list(csv.DictReader(f))
    library = Library(library_path, rows)

    args = [qxcalc, sample, "--verbose"] + [w for job in JOBS for w in job]
    run = subprocess.run(args, capture_output=True, check=True, text=True)
    reports = run.stderr.splitlines()
    table = list(csv.reader(run.stdout.splitlines()))
    header, body = table[0], table[1:]
    assert header[:2] == ["date", "close"], header
    assert [row[0] for row in body] == [row["date"] for row in rows]

    failures = []
    for k, job in enumerate(JOBS):
        label = " ".join(job)
        column = [row[2 + k] for row in body]
        if job[0] == "DDEXG":
            # DDEXG adds to what result holds: qxcalc hands it zeros.
            returned, lookback, zeros = library.call(job, [0] * library.count)
            _, _, other = library.call(job, [bits(7.0)] * library.count)
            written = [a != bits(7.0) or b != 0 for a, b in zip(other, zeros)]
            values = zeros
        else:
            returned, lookback, first = library.call(
                job, [SENTINELS[0]] * library.count)
            _, _, second = library.call(job, [SENTINELS[1]] * library.count)
            written = [a == b for a, b in zip(first, second)]
            values = first
        report = f"; returned {returned}; look-back {lookback}"
        if not reports[k].endswith(report):
            failures.append(f"{reports[k]!r} != {report!r}")
        for i, text in enumerate(column):
            if (text != "") != written[i]:
                failures.append(f"{label}, bar {i}: qxcalc {text!r}, "
                                f"module {'wrote' if written[i] else 'did not write'}")
            elif text and text_bits(text) != comparable(values[i]):
                failures.append(f"{label}, bar {i}: qxcalc {text}, module "
                                f"{from_bits(values[i])!r} ({values[i]:#010x})")
        print(f"{label}: {sum(written)} of {library.count} written, "
              f"returned {returned}, look-back {lookback}")
    for failure in failures[:20]:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
