#!/usr/bin/env python3
"""qxcalc over many symbols: a long-format file with a symbol column
(grouped by symbol or not), several files, a folder. Each symbol must give
exactly what the same bars give alone, the rows must come in the input's
order, any number of jobs must give the same bytes, and a bad symbol is
named with its file and line.

usage: test_symbols.py QXCALC
"""
import os
import random
import subprocess
import sys
import tempfile
import unittest

QXCALC = None

HEADER = "symbol,date,high,low,close,volume"
# Three symbols of a few bars each. MTM 1 and VROC 1 leave each symbol's
# first row empty: a symbol that went on from the bars of the one before
# would have a value there.
ROWS = {
    "AAA": ["2024-01-01,11,9,10,100", "2024-01-02,13,11,12,200",
            "2024-01-03,16,14,15,100"],
    "BBB": ["2024-01-01,4,2,3,50", "2024-01-02,5,3,4,60"],
    "CCC": ["2024-01-01,8,6,7,10", "2024-01-02,9,7,8,20",
            "2024-01-03,9,7,8,0", "2024-01-04,9,7,9,30"],
}
ARGS = ["MTM", "1", "VROC", "1"]
EXPECTED = """symbol,date,close,MTM(1),VROC(1)
AAA,2024-01-01,10,,
AAA,2024-01-02,12,120,50
AAA,2024-01-03,15,125,-100
BBB,2024-01-01,3,,
BBB,2024-01-02,4,133.33333,16.666666
CCC,2024-01-01,7,,
CCC,2024-01-02,8,114.28571,50
CCC,2024-01-03,8,100,
CCC,2024-01-04,9,112.5,100
"""


def grouped(rows=ROWS, header=HEADER):
    lines = [header]
    for symbol, bars in rows.items():
        lines += [f"{symbol},{bar}" for bar in bars]
    return "\n".join(lines) + "\n"


def interleaved(rows=ROWS, header=HEADER):
    """The rows date by date, as a dump of a whole market is often sorted."""
    lines = [header]
    for k in range(max(len(bars) for bars in rows.values())):
        lines += [f"{symbol},{bars[k]}" for symbol, bars in rows.items()
                  if k < len(bars)]
    return "\n".join(lines) + "\n"


def in_order_of(text, output):
    """The output rows put in the order of the input's rows: each input row
    (symbol, date) finds its output row."""
    header, *rows = output.splitlines()
    by_key = {tuple(row.split(",")[:2]): row for row in rows}
    keys = [tuple(line.split(",")[:2]) for line in text.splitlines()[1:]]
    return "\n".join([header] + [by_key[key] for key in keys]) + "\n"


class Runner(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)

    def files(self, files):
        for name, text in files.items():
            path = os.path.join(self.folder.name, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(text if isinstance(text, bytes) else text.encode())

    def run_tool(self, *args, stdin=None):
        return subprocess.run([QXCALC, *args], cwd=self.folder.name,
                              input=stdin, capture_output=True, timeout=120)

    def check(self, args, stdout, stderr="", status=0, stdin=None):
        result = self.run_tool(*args, stdin=stdin)
        self.assertEqual(result.stderr.decode(), stderr)
        self.assertEqual(result.stdout.decode(), stdout)
        self.assertEqual(result.returncode, status)


class GoodInputs(Runner):
    def test_each_form_of_input(self):
        one_file = {name: f"date,high,low,close,volume\n" +
                    "\n".join(bars) + "\n" for name, bars in ROWS.items()}
        bom_crlf = ("\ufeff" + grouped().replace("\n", "\r\n\r\n")).encode()
        by_code = grouped(header=HEADER.replace("symbol", "Code"))
        symbol_last = "\n".join(
            ",".join(line.split(",")[1:] + [line.split(",")[0]])
            for line in grouped().splitlines()) + "\n"
        cases = [
            ("a symbol column", {"long.csv": grouped()}, ["long.csv"]),
            ("Ticker", {"long.csv": grouped(
                header=HEADER.replace("symbol", "Ticker"))}, ["long.csv"]),
            ("<TICKER>", {"long.csv": grouped(
                header=HEADER.replace("symbol", "<TICKER>"))}, ["long.csv"]),
            ("--symbol COLUMN", {"long.csv": by_code},
             ["--symbol", "code", "long.csv"]),
            ("the symbol column last", {"long.csv": symbol_last},
             ["long.csv"]),
            ("byte-order mark, CRLF, blank lines", {"long.csv": bom_crlf},
             ["long.csv"]),
            ("one file per symbol", {f"{name}.csv": text
                                     for name, text in one_file.items()},
             ["AAA.csv", "BBB.csv", "CCC.csv"]),
            ("a folder, sorted by name, other files left", {
                **{f"daily/{name}.csv": text
                   for name, text in reversed(one_file.items())},
                "daily/notes.txt": "not bars\n"}, ["daily"]),
            ("a long file and a folder", {
                "long.csv": grouped({k: ROWS[k] for k in ("AAA", "BBB")}),
                "more/CCC.csv": one_file["CCC"]}, ["long.csv", "more"]),
        ]
        for label, files, inputs in cases:
            with self.subTest(label):
                self.files(files)
                self.check([*inputs, *ARGS], EXPECTED)

    def test_rows_not_grouped_keep_their_order(self):
        text = interleaved()
        self.files({"market.csv": text})
        expected = in_order_of(text, EXPECTED)
        self.check(["market.csv", *ARGS], expected)
        for options in (["--symbol", "symbol"], []):
            with self.subTest("standard input", options=options):
                self.check(["-", *options, *ARGS], expected,
                           stdin=text.encode())

    def test_quoted_symbols_and_newest_first(self):
        rows = {'"X, Inc."': ROWS["AAA"], '"Y ""B"""': ROWS["BBB"]}
        newest_first = {name: bars[::-1] for name, bars in rows.items()}
        self.files({"long.csv": grouped(newest_first)})
        output = EXPECTED.replace("AAA", '"X, Inc."').replace(
            "BBB", '"Y ""B"""').splitlines()[:6]
        expected = [output[0]] + output[3:0:-1] + output[5:3:-1]
        self.check(["--newest-first", "long.csv", *ARGS],
                   "\n".join(expected) + "\n")

    def test_each_symbol_is_what_its_bars_give_alone(self):
        """Every export over the long file against qxcalc over each
        symbol's bars as a file of its own."""
        exports = ["MTM", "3", "VR", "4", "VRXG", "4", "2", "VOLXG", "3", "1",
                   "1.5", "CYOVAR", "1", "2", "3", "4", "KSTVAR", "1", "2",
                   "3", "5", "DMKI", "3", "EMA", "--series", "close", "4",
                   "DMA", "--series", "volume", "0.4", "DDEXG", "3", "0"]
        rng = random.Random(15)
        rows = {}
        for k in range(6):
            bars = []
            for day in range(rng.randrange(1, 30)):
                close = rng.choice([0, 1, 10]) + rng.randrange(1, 999) / 100
                bars.append(f"2024-02-{day + 1:02d},{close + 1},"
                            f"{max(0, close - 1)},{close},"
                            f"{rng.choice([0, 100, 250, 1e6])}")
            rows[f"S{k}"] = bars
        self.files({"long.csv": grouped(rows)})
        expected = None
        for symbol, bars in rows.items():
            self.files({"one.csv": "date,high,low,close,volume\n" +
                        "\n".join(bars) + "\n"})
            alone = self.run_tool("one.csv", *exports)
            self.assertEqual(alone.returncode, 0, alone.stderr.decode())
            header, *lines = alone.stdout.decode().splitlines()
            expected = expected or ["symbol," + header]
            expected += [f"{symbol},{line}" for line in lines]
        self.check(["long.csv", *exports], "\n".join(expected) + "\n")


class SameBytesForAnyJobs(Runner):
    def test_jobs_and_ways_of_reading_agree(self):
        """A file of a few megabytes (so that it is indexed in several
        pieces), with bad rows and bad symbols: each number of jobs, and the
        file read once from standard input, give the same bytes."""
        rng = random.Random(7)
        lines = [HEADER]
        for k in range(400):
            symbol = f"SYM{k:03d}"
            close = 50.0
            for day in range(rng.randrange(50, 250)):
                close = max(0.01, round(close * (1 + rng.gauss(0, 0.02)), 2))
                volume = rng.randrange(0, 10**6)
                line = f"{symbol},2020-{day // 28 + 1:02d}-{day % 28 + 1:02d}," \
                       f"{close + 1},{close - 0.5},{close},{volume}"
                if rng.random() < 0.0005:
                    line = "," + line.split(",", 1)[1]  # no symbol
                elif rng.random() < 0.0005:
                    line = line.replace(f",{volume}", ",x")  # not a number
                lines.append(line)
                if rng.random() < 0.01:
                    lines.append("")
        text = "\n".join(lines) + "\n"
        self.files({"long.csv": text})
        args = ["--keep-going", "MTM", "10", "VR", "26", "EMA", "--series",
                "close", "12", "VOLXG", "5", "0", "2"]
        one = self.run_tool("long.csv", "--jobs", "1", *args)
        self.assertEqual(one.returncode, 2)
        self.assertIn(b"symbols left out", one.stderr)
        self.assertGreater(len(one.stdout), 1 << 20)
        for jobs in ("2", "3", "8"):
            with self.subTest(jobs=jobs):
                many = self.run_tool("long.csv", "--jobs", jobs, *args)
                self.assertEqual((many.returncode, many.stdout, many.stderr),
                                 (one.returncode, one.stdout, one.stderr))
        piped = self.run_tool("-", "--symbol", "symbol", "--jobs", "4", *args,
                              stdin=text.encode())
        named = (b"\n" + piped.stderr).replace(b"\n-:", b"\nlong.csv:")
        self.assertEqual((piped.returncode, piped.stdout, named),
                         (one.returncode, one.stdout, b"\n" + one.stderr))

    def test_a_folder_gives_the_same_bytes_for_any_jobs(self):
        """A folder of files, one per symbol, of different lengths, with a
        bad value and a file without bars: each worker reads the files it
        computes."""
        rng = random.Random(11)
        files = {}
        for k in range(60):
            rows = [f"2021-{day // 28 + 1:02d}-{day % 28 + 1:02d},"
                    f"{rng.randrange(100, 200)},{rng.randrange(1, 99)}"
                    for day in range(rng.randrange(1, 300))]
            if k == 17:
                rows[len(rows) // 2] += "x"
            files[f"daily/S{k:02d}.csv"] = "date,close,volume\n" + "".join(
                row + "\n" for row in ([] if k == 40 else rows))
        self.files(files)
        args = ["daily", "--keep-going", "MTM", "10", "VR", "26"]
        one = self.run_tool("--jobs", "1", *args)
        self.assertEqual(one.returncode, 2)
        self.assertIn(b"S17.csv:", one.stderr)
        self.assertIn(b"S40.csv:", one.stderr)
        for jobs in ("2", "8"):
            with self.subTest(jobs=jobs):
                many = self.run_tool("--jobs", jobs, *args)
                self.assertEqual((many.returncode, many.stdout, many.stderr),
                                 (one.returncode, one.stdout, one.stderr))

    def test_cuts_for_jobs_on_every_kind_of_boundary(self):
        """--jobs 2 cuts the rows in two at half their bytes; a blank line
        near the end moves the cut onto each kind of place. The file ends
        without a line break, its last symbol a single row."""
        def text_for(place, newline, quoted):
            name = '"S{:04d}"' if quoted else "S{:04d}"
            lines = [f"{name.format(k)},2020-{1 + day // 28:02d}-"
                     f"{1 + day % 28:02d},{10 + (day * 7 + k) % 13}"
                     for k in range(1200) for day in range(100)]
            lines.append(name.format(9999) + ",2020-01-01,10")
            header = "symbol,date,close" + newline
            target = sum(len(line) + len(newline) for line in lines[:66000])
            target += place  # lines[66000] is the first row of S660
            body = newline.join(lines[:-1]) + newline
            size = len(body) + len(lines[-1])
            pad = 2 * target - size  # the cut is at half the rows' bytes
            pad += (size + pad) // 2 < target
            body += " " * (pad - len(newline)) + newline + lines[-1]
            self.assertEqual(len(body) // 2, target)
            self.assertGreaterEqual(len(body), 2 << 20)  # two pieces
            return header + body

        cases = [
            ("on a line end, a symbol's first row", 0, "\n", False),
            ("inside a quoted symbol", 2, "\n", True),
            ("after the quote of a symbol", 6, "\n", True),
            ("inside a line", 9, "\n", False),
            ("between CR and LF", -1, "\r\n", False),
            ("after CR LF", 0, "\r\n", False),
            ("on the LF before a quoted row", -1, "\n", True),
        ]
        for label, place, newline, quoted in cases:
            with self.subTest(label):
                text = text_for(place, newline, quoted)
                self.files({"long.csv": text})
                one = self.run_tool("long.csv", "--jobs", "1", "MTM", "1")
                two = self.run_tool("long.csv", "--jobs", "2", "MTM", "1")
                self.assertEqual(one.returncode, 0, one.stderr.decode())
                self.assertEqual(one.stdout.count(b"\n"), 120002)
                self.assertEqual((two.returncode, two.stdout, two.stderr),
                                 (one.returncode, one.stdout, one.stderr))


class BadInputs(Runner):
    def test_bad_symbols_are_named_with_their_line(self):
        bad_number = grouped().replace("2024-01-02,5,3,4,60", "2024-01-02,5,3,x,60")
        no_symbol = grouped().replace("BBB,2024-01-02", ",2024-01-02")
        ungrouped_bad = interleaved().replace("2024-01-02,5,3,4,60",
                                              "2024-01-02,5,3,x,60")
        rows_of = {symbol: [line for line in EXPECTED.splitlines()
                            if line.startswith(symbol)] for symbol in ROWS}
        head = EXPECTED.splitlines()[0]

        def out(*symbols):
            lines = [head] + [row for s in symbols for row in rows_of[s]]
            return "\n".join(lines) + "\n" if symbols else ""

        bad_b = "long.csv:6: symbol BBB: column 5 (close): not a number: 'x'\n"
        no_b = ("long.csv:6: column 1 (symbol): no symbol; symbol BBB, whose "
                "rows it follows, is left out\n")
        left_b = "qxcalc: 1 of 3 symbols left out: BBB\n"
        bad_date = grouped().replace("BBB,2024-01-02", "BBB,2024-01.-02")
        date_b = ("long.csv:6: symbol BBB: column 2 (date): '2024-01.-02' is "
                  "not a date of the form of line 5 ('2024-01-01'): every "
                  "row's date must be a valid date of one form\n")

        def verbose(symbol, line):
            return "".join(f"long.csv:{line}: symbol {symbol}: {label}: first "
                           f"value at row 2 (2024-01-02); returned 0; "
                           f"look-back 0\n" for label in ("MTM(1)", "VROC(1)"))

        cases = [
            ("a bad number stops at its symbol", bad_number, [],
             out("AAA"), bad_b),
            ("--keep-going computes the others", bad_number,
             ["--keep-going"], out("AAA", "CCC"), bad_b + left_b),
            ("a row without a symbol", no_symbol, [], out("AAA"), no_b),
            ("--keep-going leaves out the symbol it follows", no_symbol,
             ["--keep-going"], out("AAA", "CCC"), no_b + left_b),
            ("not grouped: nothing written", ungrouped_bad, [], "",
             "long.csv:6: symbol BBB: column 5 (close): not a number: 'x'\n"),
            ("a missing column ends the run", grouped().replace(
                "volume", "vol"), ["--keep-going"], "",
             "long.csv:1: no volume column (VROC 1 reads it); the columns "
             "are symbol, date, high, low, close, vol; --map volume=COLUMN "
             "reads another\n"),
            ("--symbol names no column", grouped(), ["--symbol", "code"], "",
             "long.csv:1: no 'code' column (--symbol names it)\n"),
            ("--verbose: the lines of the symbols written", bad_date,
             ["--verbose"], out("AAA"), verbose("AAA", 2) + date_b),
            ("--verbose --keep-going: in the input's order", bad_date,
             ["--verbose", "--keep-going"], out("AAA", "CCC"),
             verbose("AAA", 2) + date_b + verbose("CCC", 7) + left_b),
        ]
        for label, text, options, stdout, stderr in cases:
            with self.subTest(label):
                self.files({"long.csv": text})
                self.check([*options, "long.csv", *ARGS], stdout, stderr, 2)
            if "--symbol" in options or "ends the run" in label:
                continue
            # Read once, the rows wait for the end of the input: a run
            # that stops writes none of them, nor their --verbose lines.
            if "--keep-going" not in options:
                stdout, stderr = "", stderr.splitlines(True)[-1]
            with self.subTest(label, read="once, from standard input"):
                self.check([*options, "-", *ARGS], stdout,
                           stderr.replace("long.csv:", "-:"), 2,
                           stdin=text.encode())

    def test_files_and_command_lines(self):
        one = "date,close,volume\n2024-01-01,10,100\n2024-01-02,11,90\n"
        mtm = "symbol,date,close,MTM(1)\nA,2024-01-01,10,\nA,2024-01-02,11,110\n"
        self.files({"A.csv": one, "B.csv": one.replace("11,90", "x,90"),
                    "C.csv": one.replace("date", "time"),
                    "long.csv": "symbol,date,close\nA,2024-01-01,10\n",
                    # not grouped by symbol: read whole
                    "mixed.csv": "symbol,time,close\nB,2024-01-01,1\n"
                                 "C,2024-01-01,1\nB,2024-01-02,2\n",
                    "empty/notes.txt": ""})
        cases = [
            ("a bad file of one symbol", ["A.csv", "B.csv", "MTM", "1"],
             mtm, "B.csv:3: symbol B: column 2 (close): not a number: 'x'\n"),
            ("other date columns", ["A.csv", "C.csv", "MTM", "1"], mtm,
             "C.csv:2: symbol C: its columns would be 'symbol,time,close,"
             "MTM(1)', not 'symbol,date,close,MTM(1)' as for the symbols "
             "before it\n"),
            ("a symbol in two files", ["A.csv", "long.csv", "MTM", "1"], mtm,
             "long.csv:2: symbol A: already given in A.csv; a symbol's rows "
             "must all be in one file, together\n"),
            ("a refusal", ["long.csv", "MTM", "0"], "",
             "long.csv:2: symbol A: MTM 0: refused: the period N must be at "
             "least 1; got 0\n"),
            ("a folder without .csv files", ["empty", "MTM", "1"], "",
             "empty: a folder without .csv files (each .csv file of a "
             "folder is read as one symbol)\n"),
            ("--chart", ["A.csv", "B.csv", "--chart", "c.svg", "MTM", "1"],
             "", "qxcalc: --chart draws one series, not many symbols\n"),
            ("other columns in a file gathered whole",
             ["--keep-going", "A.csv", "mixed.csv", "MTM", "1"], mtm,
             "mixed.csv:2: symbol B: its columns would be 'symbol,time,"
             "close,MTM(1)', not 'symbol,date,close,MTM(1)' as for the "
             "symbols before it\n"
             "mixed.csv:3: symbol C: its columns would be 'symbol,time,"
             "close,MTM(1)', not 'symbol,date,close,MTM(1)' as for the "
             "symbols before it\n"
             "qxcalc: 2 of 3 symbols left out: B, C\n"),
            ("--jobs 0", ["long.csv", "--jobs", "0", "MTM", "1"], "",
             "qxcalc: argument 3 ('0'): needs a whole number from 1 to "
             "1024\n"),
        ]
        for label, args, stdout, stderr in cases:
            with self.subTest(label):
                self.check(args, stdout, stderr, 2)
        with self.subTest("--keep-going counts a symbol in two files once"):
            self.check(["--keep-going", "A.csv", "long.csv", "MTM", "1"], mtm,
                       "long.csv:2: symbol A: already given in A.csv; a "
                       "symbol's rows must all be in one file, together\n"
                       "qxcalc: 1 of 1 symbols left out: A\n", 2)
        for options in (["--symbol", "symbol"], []):
            with self.subTest("a header alone on standard input", options=options):
                self.check(["-", *options, "MTM", "1"], "",
                           "-:2: no bars after the header\n", 2,
                           stdin=b"symbol,date,close\n")


if __name__ == "__main__":
    QXCALC = os.path.abspath(sys.argv.pop(1))
    unittest.main()
