#!/usr/bin/env python3
"""qxcalc.exe, loading QxFunc.dll under Wine, against the native qxcalc on
the sample bars: the same CSV, the same chart, the same reports, and the
same message and exit status for a bad input.

usage: compare_builds.py WINE_RUN QXCALC.exe NATIVE_QXCALC BARS.csv
Exits with 77 (skipped) when the native qxcalc has not been built.
"""
import os
import shutil
import subprocess
import sys
import tempfile

EVERY_EXPORT = [
    "--verbose", "MTM", "10", "VROC", "12", "VR", "26", "VRXG", "10", "5",
    "VOLXG", "5", "0", "2.0", "CYOVAR", "5", "10", "20", "40",
    "KSTVAR", "3", "5", "8", "13", "DMKI", "14", "DMKI", "1",
    "EMA", "--series", "close", "12", "DMA", "--series", "volume", "0.3",
    "DDEXG", "1", "0", "--ext", "2.5,0", "--data-kind", "2",
    "DDEXG", "7", "0",
]

RUNS = [
    ("every export, with a chart", "sample.csv",
     EVERY_EXPORT + ["--chart", "chart.svg", "--log", "--size", "900x700"]),
    ("warnings on stderr", "sample.csv",
     ["MTM", "10.5", "VOLXG", "5", "0", "2.0", "MTM", "9999"]),
    ("newest first", "reversed.csv", ["--newest-first", "MTM", "10"]),
    ("newest first without the option", "reversed.csv", ["MTM", "10"]),
    ("decimal commas, missing values, a chart", "european.csv",
     ["VR", "3", "EMA", "--series", "close", "2", "--chart", "chart.svg"]),
    ("bytes that are not UTF-8", "latin1.csv", ["MTM", "1"]),
    ("refused", "sample.csv", ["MTM", "0"]),
    ("unknown export", "sample.csv", ["FOO", "1"]),
    ("missing series column", "sample.csv", ["EMA", "--series", "adj", "12"]),
    ("a directory", "empty", ["MTM", "1"]),
    # A long file of a few megabytes, indexed in pieces, with a bad row;
    # a file not grouped by symbol; a folder of files of one symbol each.
    ("many symbols", "long.csv",
     ["market.csv", "daily", "--jobs", "3", "--keep-going", "MTM", "10", "VR",
      "26", "EMA", "--series", "close", "12", "VOLXG", "5", "0", "2.0"]),
    ("many symbols, a bad one stops the run", "long.csv", ["VR", "26"]),
]


def write_inputs(sample, folder):
    """The sample, its rows newest first, a small file in the European form
    with missing values, and one with a byte that is not UTF-8."""
    shutil.copy(sample, os.path.join(folder, "sample.csv"))
    with open(sample, newline="") as f:
        rows = f.read().splitlines()
    with open(os.path.join(folder, "reversed.csv"), "w", newline="") as f:
        f.write("\n".join([rows[0]] + rows[:0:-1]) + "\n")
    with open(os.path.join(folder, "european.csv"), "wb") as f:
        f.write(b"Date;Close;Volume\r\n01.02.2024;1,5;100\r\n"
                b"02.02.2024;;200\r\n05.02.2024;2,25;N/A\r\n"
                b"06.02.2024;2,5;300\r\n07.02.2024;3;1e-50\r\n")
    with open(os.path.join(folder, "latin1.csv"), "wb") as f:
        f.write(b"date,close\n2024-01-01,\xa010\n")


def write_symbol_files(folder, sample):
    """Files of many symbols cut from the sample's bars."""
    with open(sample) as f:
        header, *rows = f.read().splitlines()
    with open(os.path.join(folder, "long.csv"), "w") as f:
        f.write("symbol," + header + "\n")
        for k in range(25):
            for i, row in enumerate(rows[k * 7:]):
                bad = k == 17 and i == 100
                f.write(f"L{k}," + (row[:-2] + "x" if bad else row) + "\n")
    with open(os.path.join(folder, "market.csv"), "w") as f:
        f.write("Ticker," + header + "\n")
        for i, row in enumerate(rows[:500]):
            for k in range(5):
                f.write(f"M{k}," + row + "\n")
    os.mkdir(os.path.join(folder, "empty"))
    os.mkdir(os.path.join(folder, "daily"))
    for k in range(3):
        with open(os.path.join(folder, "daily", f"D{k}.csv"), "w") as f:
            f.write(header + "\n" + "\n".join(rows[k * 100:]) + "\n")


def main():
    wine_run, windows, native, sample = map(os.path.abspath, sys.argv[1:5])
    if not os.path.exists(native):
        print(f"skipped: no native qxcalc at {native}")
        return 77
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        write_inputs(sample, folder)
        write_symbol_files(folder, sample)
        for label, bars, args in RUNS:
            outcomes = []
            for command in ([native], [wine_run, windows]):
                chart = os.path.join(folder, "chart.svg")
                if os.path.exists(chart):
                    os.remove(chart)
                run = subprocess.run(command + [bars] + args,
                                     cwd=folder, capture_output=True,
                                     timeout=120)
                svg = open(chart, "rb").read() if os.path.exists(chart) else b""
                outcomes.append((run.returncode, run.stdout, run.stderr, svg))
            if outcomes[0] != outcomes[1]:
                failures += 1
                print(f"FAIL {label}: native and Windows builds differ")
                for name, (code, out, err, svg) in zip(("native", "win32"),
                                                       outcomes):
                    print(f"  {name}: status {code}, {len(out)} bytes out, "
                          f"{len(svg)} bytes of chart, stderr {err[:300]!r}")
            else:
                code, out, _, svg = outcomes[0]
                print(f"ok {label}: status {code}, {len(out)} bytes out, "
                      f"{len(svg)} bytes of chart")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
