#!/usr/bin/env python3
"""qxcalc's command line: every kind of header it reads, every kind of bad
input it refuses (one-line message, exit status 2, nothing on standard
output), and which positions it reports as written.

usage: test_cli.py QXCALC
"""
import os
import subprocess
import sys
import tempfile
import unittest
from xml.etree import ElementTree

QXCALC = None

BARS = """date,open,high,low,close,volume
2024-01-01,1,11,9,10,100
2024-01-02,1,13,11,12,200
2024-01-03,1,16,14,15,100
2024-01-04,1,1,0,0,50
2024-01-05,1,4,2,3,0
"""

# MTM 1 over the closes 10, 12, 15, 0, 3: position 0 lies before the
# period and position 4 follows a close of 0, so neither is written.
MTM_1 = ["", "120", "125", "0", ""]
DATES = ["2024-01-01", "2024-01-02", "2024-01-03", "2024-01-04", "2024-01-05"]
CLOSES = ["10", "12", "15", "0", "3"]


def expected(first_header, firsts, columns):
    """The CSV qxcalc writes: a first column, the close, then `columns`,
    a list of (header, values)."""
    header = [first_header, "close"] + [name for name, _ in columns]
    lines = [",".join(header)]
    for i, first in enumerate(firsts):
        row = [first, CLOSES[i]] + [values[i] for _, values in columns]
        lines.append(",".join(row))
    return "\n".join(lines) + "\n"


MTM_OUTPUT = expected("date", DATES, [("MTM 1", MTM_1)])


class Runner(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)

    def file(self, text, name="bars.csv", binary=False):
        path = os.path.join(self.folder.name, name)
        with open(path, "wb") as f:
            f.write(text if binary else text.encode())
        return name

    def run_tool(self, *args, stdin=None):
        return subprocess.run([QXCALC, *args], cwd=self.folder.name,
                              input=stdin, capture_output=True, timeout=60)


class GoodHeaders(Runner):
    def check(self, text, args, output, binary=False):
        name = self.file(text, binary=binary)
        result = self.run_tool(name, *args)
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        self.assertEqual(result.stdout.decode(), output)

    def test_each_kind_of_header(self):
        semicolons = BARS.replace(",", ";").replace("date", "DATE")
        tabs = BARS.replace(",", "\t").replace("close", "Close")
        quoted = "\n".join(",".join(f'"{f}"' for f in line.split(","))
                           for line in BARS.splitlines()) + "\n"
        extra = "\n".join(line + ",x" for line in BARS.splitlines()) + "\n"
        only_needed = "\n".join(",".join(line.split(",")[0:5:4])
                                for line in BARS.splitlines()) + "\n"
        spaced = BARS.replace(",", " , ")
        cases = [
            ("commas", BARS),
            ("semicolons, capitals", semicolons),
            ("tabs", tabs),
            ("quotes on every field", quoted),
            ("an extra column", extra.replace(",x\n", ",note\n", 1)),
            ("only the columns MTM reads", only_needed),
            ("spaces around fields", spaced),
        ]
        for label, text in cases:
            with self.subTest(label):
                self.check(text, ["MTM", "1"], MTM_OUTPUT)

    def test_crlf_byte_order_mark_blank_lines_and_no_final_newline(self):
        text = ("\ufeff" + BARS.replace("\n", "\r\n\r\n")).encode()
        self.check(text.rstrip(b"\r\n"), ["MTM", "1"], MTM_OUTPUT, binary=True)

    def test_time_instead_of_date_and_both(self):
        self.check(BARS.replace("date", "Time"), ["MTM", "1"],
                   MTM_OUTPUT.replace("date", "time", 1))
        both = "\n".join(line + ("," + ("time" if i == 0 else "09:30"))
                         for i, line in enumerate(BARS.splitlines())) + "\n"
        self.check(both, ["MTM", "1"], expected(
            "date time", [d + " 09:30" for d in DATES], [("MTM 1", MTM_1)]))

    def test_no_date_column_numbers_the_bars(self):
        no_date = "\n".join(line.split(",", 1)[1]
                            for line in BARS.splitlines()) + "\n"
        self.check(no_date, ["MTM", "1"], expected(
            "bar", ["0", "1", "2", "3", "4"], [("MTM 1", MTM_1)]))

    def test_quoted_field_holding_the_separator(self):
        text = BARS.replace("2024-01-03", '"Jan 3, 2024"')
        self.check(text, ["MTM", "1"],
                   MTM_OUTPUT.replace("2024-01-03", '"Jan 3, 2024"'))

    def test_newest_first_rows_keep_their_order(self):
        lines = BARS.splitlines()
        reversed_text = "\n".join([lines[0]] + lines[:0:-1]) + "\n"
        out = MTM_OUTPUT.splitlines()
        self.check(reversed_text, ["--newest-first", "MTM", "1"],
                   "\n".join([out[0]] + out[:0:-1]) + "\n")

    def test_standard_input(self):
        result = self.run_tool("-", "mtm", "1", stdin=BARS.encode())
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        self.assertEqual(result.stdout.decode(), MTM_OUTPUT)

    def test_report_on_stderr_or_as_comment(self):
        name = self.file(BARS)
        result = self.run_tool(name, "MTM", "1", "VOLXG", "2", "1", "1.5")
        self.assertEqual(result.stderr.decode(),
                         "MTM 1: returned 0, look-back 0\n"
                         "VOLXG 2 1 1.5: returned 3, look-back 0\n")
        verbose = self.run_tool(name, "--verbose", "MTM", "1")
        self.assertEqual(verbose.stderr, b"")
        self.assertEqual(verbose.stdout.decode(),
                         "# MTM 1: returned 0, look-back 0\n" + MTM_OUTPUT)


class BadInput(Runner):
    def check(self, args, message, stdin=None):
        result = self.run_tool(*args, stdin=stdin)
        self.assertEqual(result.returncode, 2, result.stderr.decode())
        self.assertEqual(result.stdout, b"")
        self.assertEqual(result.stderr.decode(), message + "\n")

    def test_bad_files(self):
        lines = BARS.splitlines()
        cases = [
            ("non-numeric field", BARS.replace("15,100", "1x5,100"), ["MTM", "1"],
             "bars.csv:4: column 5 (close): not a number: '1x5'"),
            ("empty field", BARS.replace(",15,", ",,"), ["MTM", "1"],
             "bars.csv:4: column 5 (close): not a number: ''"),
            ("out of range", BARS.replace(",15,", ",1e39,"), ["MTM", "1"],
             "bars.csv:4: column 5 (close): out of the single-precision "
             "range: '1e39'"),
            ("missing column", BARS.replace("volume", "vol"), ["VROC", "1"],
             "bars.csv:1: no 'volume' column (VROC 1 reads it)"),
            ("missing column for the chart", BARS.replace("close", "c"),
             ["--chart", "c.svg", "VROC", "1"],
             "bars.csv:1: no 'close' column (--chart reads it)"),
            ("missing series column", BARS, ["EMA", "--series", "adj", "3"],
             "bars.csv:1: no 'adj' column (EMA --series adj 3 reads it)"),
            ("ragged row", BARS.replace(",15,100", ",15"), ["MTM", "1"],
             "bars.csv:4: 5 fields, but the header has 6"),
            ("quote not closed", BARS.replace(",15,", ',"15,'), ["MTM", "1"],
             "bars.csv:4: column 5 (close): quote not closed"),
            ("a column twice", BARS.replace("open", "Close"), ["MTM", "1"],
             "bars.csv:1: column 5 (close): a second 'close' column"),
            ("empty file", "", ["MTM", "1"], "bars.csv:1: empty file"),
            ("blank lines only", "\n \n", ["MTM", "1"],
             "bars.csv:1: empty file"),
            ("header only", lines[0] + "\n", ["MTM", "1"],
             "bars.csv:2: no bars after the header"),
        ]
        for label, text, args, message in cases:
            with self.subTest(label):
                self.check([self.file(text), *args], message)

    def test_missing_file(self):
        self.check(["absent.csv", "MTM", "1"],
                   "absent.csv: cannot open: No such file or directory")

    def test_standard_input_is_named_dash(self):
        self.check(["-", "MTM", "1"], "-:1: empty file", stdin=b"")

    def test_bad_command_lines(self):
        name = self.file(BARS)
        known = "CYOVAR DDEXG DMA DMKI EMA KSTVAR MTM VOLXG VR VROC VRXG"
        cases = [
            ("unknown export", ["FOO", "1"],
             f"qxcalc: argument 2 ('FOO'): unknown export; the exports "
             f"are {known}"),
            ("too few parameters", ["VOLXG", "5", "0"],
             "qxcalc: wrong number of parameters: VOLXG takes N S K, got "
             "'VOLXG 5 0'"),
            ("too many parameters", ["MTM", "10", "11"],
             "qxcalc: argument 4 ('11'): one parameter too many: MTM takes N"),
            ("parameter not a number", ["VRXG", "10", "five"],
             "qxcalc: argument 4 ('five'): not a number"),
            ("series where a number is taken",
             ["MTM", "--series", "close", "10"],
             "qxcalc: argument 3 ('--series'): MTM takes no series; its "
             "parameters are N"),
            ("number where a series is taken", ["EMA", "12"],
             "qxcalc: missing --series COLUMN: EMA takes --series COLUMN N, "
             "got 'EMA 12'"),
            ("--ext without a pair", ["DDEXG", "1", "0", "--ext", "2.5"],
             "qxcalc: argument 6 ('2.5'): needs two numbers V1,V2 after it"),
            ("--data-kind not whole", ["DDEXG", "1", "0", "--data-kind", "2.5"],
             "qxcalc: argument 6 ('2.5'): not a 32-bit whole number"),
            ("option before any export", ["--series", "close", "EMA", "3"],
             "qxcalc: argument 2 ('--series'): must follow the export it "
             "belongs to"),
            ("option without its value", ["MTM", "1", "--chart"],
             "qxcalc: argument 4 ('--chart'): needs a value after it"),
            ("unknown option", ["MTM", "1", "--colour"],
             "qxcalc: argument 4 ('--colour'): unknown option"),
            ("no export", [], "qxcalc: no export given"),
        ]
        for label, args, message in cases:
            with self.subTest(label):
                self.check([name, *args], message)


class WrittenPositions(Runner):
    """An empty field where the routine did not write, the value where it
    did, even when that value is a NaN."""

    def run_columns(self, text, *args):
        result = self.run_tool(self.file(text), *args)
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        rows = [line.split(",") for line in result.stdout.decode().splitlines()]
        return [list(column) for column in zip(*rows)][2:]

    def test_ddexg_follows_the_data_kind_and_the_selector(self):
        columns = self.run_columns(
            BARS, "DDEXG", "1", "0", "--ext", "2.5,0", "--data-kind", "2",
            "DDEXG", "1", "0", "--ext", "2.5,0",
            "DDEXG", "3", "0", "DDEXG", "7", "0", "--data-kind", "2")
        body = [column[1:] for column in columns]
        self.assertEqual(body, [["2.5"] * 5, [""] * 5, [""] * 4 + ["0"],
                                ["0"] * 5])

    def test_nan_written_by_the_routine_is_not_a_gap(self):
        # EMA with a period of 1 copies the series through; a NaN in it
        # spreads to every later position, and all of them were written.
        text = BARS.replace(",16,14,15,", ",16,14,nan,")
        columns = self.run_columns(text, "EMA", "--series", "close", "1",
                                   "DMKI", "1", "MTM", "1")
        self.assertEqual(columns[0][1:], ["10", "12", "nan", "nan", "nan"])
        # DMKI over one bar divides 0 by 0 at every position from 1 on.
        self.assertEqual(columns[1][1:], ["", "-nan", "-nan", "-nan", "-nan"])
        self.assertEqual(columns[2][1:], ["", "120", "nan", "", ""])

    def test_refused_request_names_its_reason(self):
        # Each routine's first failed test, in words, and nothing on stdout;
        # the exports before the refused one have been reported already.
        cases = [
            (["MTM", "0"], "MTM 0: refused: the period N must be at least 1; got 0"),
            (["MTM", "0.5"], "MTM 0.5: refused: the period N must be at least 1;"
             " got 0.5, taken as 0"),
            (["VRXG", "5", "9"], "VRXG 5 9: refused: the averaging length M must be"
             " at most the period N (5); got 9"),
            (["VOLXG", "5", "5", "2"], "VOLXG 5 5 2: refused: the shift S must be"
             " less than the period N (5); got 5"),
            (["CYOVAR", "5", "5", "20", "40"], "CYOVAR 5 5 20 40: refused: the"
             " second period P2 must be greater than P1 (5); got 5"),
            (["KSTVAR", "-1", "1", "2", "3"], "KSTVAR -1 1 2 3: refused: the first"
             " period P1 must be at least 0; got -1"),
            (["DMA", "--series", "close", "nan"], "DMA --series close nan: refused:"
             " the weight W must be greater than 0; got nan"),
            (["EMA", "--series", "close", "-3"], "EMA --series close -3: refused:"
             " the period N must be at least 1; got -3"),
        ]
        name = self.file(BARS)
        for words, message in cases:
            with self.subTest(words=words):
                result = self.run_tool(name, "MTM", "1", *words)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, b"")
                self.assertEqual(result.stderr.decode().splitlines(),
                                 ["MTM 1: returned 0, look-back 0",
                                  "qxcalc: " + message])


class Chart(Runner):
    def test_panels_gaps_and_escaping(self):
        text = BARS.replace("2024-01-01", "Q1 & <first>")
        result = self.run_tool(self.file(text), "--chart", "chart.svg",
                               "MTM", "1", "DDEXG", "3", "0")
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        svg = ElementTree.parse(os.path.join(self.folder.name, "chart.svg"))
        ns = {"svg": "http://www.w3.org/2000/svg"}
        paths = svg.findall("svg:path", ns)
        self.assertEqual(len(paths), 3)  # close, MTM 1, DDEXG 3 0
        close, mtm, ddexg = (p.get("d") for p in paths)
        self.assertEqual((close.count("M"), close.count("L")), (1, 4))
        # MTM 1 wrote positions 1 to 3 only: one piece of three points.
        self.assertEqual((mtm.count("M"), mtm.count("L")), (1, 2))
        # DDEXG 3 0 wrote the last position alone: a dot.
        self.assertEqual(ddexg.count("M"), 1)
        self.assertEqual(len(svg.findall("svg:circle", ns)), 1)
        texts = [t.text for t in svg.findall("svg:text", ns)]
        self.assertIn("Q1 & <first>", texts)
        self.assertIn("bars.csv: Q1 & <first> to 2024-01-05 (5 bars)", texts)


if __name__ == "__main__":
    QXCALC = os.path.abspath(sys.argv.pop(1))
    unittest.main()
