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
# The project's one version, as qxcalc --version reports it.
with open(os.path.join(os.path.dirname(__file__), "..", "..", "VERSION")) as _file:
    VERSION = _file.read().strip()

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


MTM_OUTPUT = expected("date", DATES, [("MTM(1)", MTM_1)])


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
            "date time", [d + " 09:30" for d in DATES], [("MTM(1)", MTM_1)]))

    def test_no_date_column_numbers_the_bars(self):
        no_date = "\n".join(line.split(",", 1)[1]
                            for line in BARS.splitlines()) + "\n"
        self.check(no_date, ["MTM", "1"], expected(
            "bar", ["0", "1", "2", "3", "4"], [("MTM(1)", MTM_1)]))

    def test_quoted_field_holding_the_separator(self):
        text, output = BARS, MTM_OUTPUT
        for day in range(1, 6):
            text = text.replace(f"2024-01-0{day}", f'"Jan {day}, 2024"')
            output = output.replace(f"2024-01-0{day}", f'"Jan {day}, 2024"')
        self.check(text, ["MTM", "1"], output)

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

    def test_quiet_unless_verbose(self):
        name = self.file(BARS)
        result = self.run_tool(name, "MTM", "1", "VOLXG", "2", "1", "1.5")
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stderr, b"")
        self.assertEqual(result.stdout.decode().splitlines()[0],
                         "date,close,MTM(1),\"VOLXG(2,1,1.5)\"")
        verbose = self.run_tool(name, "--verbose", "MTM", "1",
                                "VOLXG", "2", "1", "1.5")
        self.assertEqual(verbose.stdout.decode().splitlines()[1:2],
                         [MTM_OUTPUT.splitlines()[1] + ","])
        self.assertEqual(
            verbose.stderr.decode(),
            "MTM(1): first value at row 2 (2024-01-02); returned 0; "
            "look-back 0\n"
            "VOLXG(2,1,1.5): first value at row 4 (2024-01-04); returned 3; "
            "look-back 0\n")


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
            ("out of range", BARS.replace(",15,", ",1e39,"), ["MTM", "1"],
             "bars.csv:4: column 5 (close): out of the single-precision "
             "range: '1e39'"),
            ("missing column", BARS.replace("volume", "vol"), ["VROC", "1"],
             "bars.csv:1: no volume column (VROC 1 reads it); the columns are "
             "date, open, high, low, close, vol; --map volume=COLUMN reads "
             "another"),
            ("missing column for the chart", BARS.replace("close", "c"),
             ["--chart", "c.svg", "VROC", "1"],
             "bars.csv:1: no close column (--chart reads it); the columns are "
             "date, open, high, low, c, volume; --map close=COLUMN reads "
             "another"),
            ("missing series column", BARS, ["EMA", "--series", "adj", "3"],
             "bars.csv:1: no 'adj' column (EMA --series adj 3 reads it); the "
             "columns are date, open, high, low, close, volume"),
            ("ragged row", BARS.replace(",15,100", ",15"), ["MTM", "1"],
             "bars.csv:4: 5 fields, but the header has 6"),
            ("quote not closed", BARS.replace(",15,", ',"15,'), ["MTM", "1"],
             "bars.csv:4: column 5 (close): quote not closed"),
            ("a column twice", BARS.replace("open", "Close"), ["MTM", "1"],
             "bars.csv:1: column 5 (close): a second close column, after "
             "'Close'; --map close=COLUMN picks one"),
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
             "qxcalc: argument 4 ('--colour'): unknown option; qxcalc --help "
             "lists them"),
            ("no export", [], "qxcalc: no export given"),
            ("--map to an unknown role", ["--map", "price=Last", "MTM", "1"],
             "qxcalc: argument 3 ('price=Last'): 'price' is not a column "
             "role; the roles are date, time, open, high, low, close, volume"),
            ("--map without pairs", ["--map", "close", "MTM", "1"],
             "qxcalc: argument 3 ('close'): needs ROLE=COLUMN pairs, such as "
             "close=Adj Close,volume=Vol"),
            ("--price beside --map close", ["--price", "Adj", "--map",
                                            "close=Last", "MTM", "1"],
             "qxcalc: argument 5 ('close=Last'): a second column for close"),
        ]
        for label, args, message in cases:
            with self.subTest(label):
                self.check([name, *args], message)


def lines(*rows):
    return "".join(row + "\n" for row in rows)


# Three bars whose closes 10, 12, 15 give MTM 1 = 120 and 125.
OLDEST_FIRST = lines("date,close", "2024-01-01,10", "2024-01-02,12",
                     "2024-01-03,15")
NEWEST_FIRST = lines("date,close", "2024-01-03,15", "2024-01-02,12",
                     "2024-01-01,10")
MTM_ROWS = ["2024-01-01,10,", "2024-01-02,12,120", "2024-01-03,15,125"]


class FileForms(Runner):
    """Files as common sources write them: (label, file, arguments, exit
    status, standard output or None to skip it, standard error). A file is
    text, or bytes where its encoding is the point."""

    CASES = [
        # The order of the rows, from the dates.
        ("newest first without the option", NEWEST_FIRST, ["MTM", "1"], 2, "",
         "bars.csv: the dates run from newest to oldest ('2024-01-03' on line "
         "2, '2024-01-01' on line 4): give --newest-first\n"),
        ("newest first with the option", NEWEST_FIRST,
         ["--newest-first", "MTM", "1"], 0,
         lines("date,close,MTM(1)", *MTM_ROWS[::-1]), ""),
        ("the option on an oldest-first file", OLDEST_FIRST,
         ["--newest-first", "MTM", "1"], 2, "",
         "bars.csv: --newest-first was given, but the dates run from oldest "
         "to newest ('2024-01-01' on line 2, '2024-01-03' on line 4)\n"),
        ("a date out of order",
         lines("date,close", "2024-01-01,1", "2024-01-03,1", "2024-01-02,1"),
         ["MTM", "1"], 2, "",
         "bars.csv:4: date '2024-01-02' comes before '2024-01-03' on line 3: "
         "the rows must run oldest first\n"),
        ("a date repeated, blank line between",
         lines("date,close", "2024-01-01,1", "", "2024-01-01,1"),
         ["MTM", "1"], 2, "", "bars.csv:4: date '2024-01-01' repeats line "
         "2 (if the time of day is in a column of its own, --map time=COLUMN "
         "names it)\n"),
        ("eight digits and a time column, repeated at a later time",
         lines("<DATE>,<TIME>,<CLOSE>", "20240105,093000,10",
               "20240105,093100,12", "20240105,093100,15"),
         ["MTM", "1"], 2, "", "bars.csv:4: date '20240105 093100' repeats "
         "line 3\n"),
        ("ISO date-times newest first",
         lines("timestamp,close", "2024-01-05T10:00:00Z,1",
               "2024-01-05T09:59:59.5Z,1"), ["MTM", "1"], 2, "",
         "bars.csv: the dates run from newest to oldest "
         "('2024-01-05T10:00:00Z' on line 2, '2024-01-05T09:59:59.5Z' on "
         "line 3): give --newest-first\n"),
        ("offsets from UTC put in order by the instant",
         lines("Date,Close", "2024-01-05 00:00:00-05:00,1",
               "2024-01-04 23:30:00-06:00,2", "2024-01-05T06:00:00+01:00,3"),
         ["MTM", "1"], 2, "", "bars.csv:4: date '2024-01-05T06:00:00+01:00' "
         "comes before '2024-01-04 23:30:00-06:00' on line 3: the rows must "
         "run oldest first\n"),
        ("month first, read from a day above 12",
         lines("Date,Close", "12/31/2023,1", "01/02/2024,1", "01/01/2024,1"),
         ["MTM", "1"], 2, "", "bars.csv:4: date '01/01/2024' comes before "
         "'01/02/2024' on line 3: the rows must run oldest first\n"),
        ("day first, read from a day above 12",
         lines("Date,Close", "31.12.2023,1", "02.01.2024,1"), ["MTM", "1"],
         0, None, ""),
        ("dates that cannot be read are refused",
         lines("date,close", "Jan 3,10", "Jan 2,12", "Feb 1,15"),
         ["MTM", "1"], 2, "", "bars.csv:2: column 1 (date): 'Jan 3' is not "
         "a date (such as 2024-01-05, 01/05/2024 or Dec 31, 2025): "
         "--date-format ... names its form; only a file without a date "
         "column is read in the order given\n"),
        ("an empty date is refused",
         lines("date,close", "2024-01-01,10", ",12"), ["MTM", "1"], 2, "",
         "bars.csv:3: column 1 (date): '' is not a date of the form of line "
         "2 ('2024-01-01'): every row's date must be a valid date of one "
         "form\n"),
        # Missing values: NaN, which the routine takes by its rules.
        ("missing values",
         lines("date,close,volume", "2024-01-01,10,", "2024-01-02,null,1",
               "2024-01-03,NA,1", "2024-01-04,N/A,1", "2024-01-05,-,1",
               "2024-01-06,15,1"), ["MTM", "1"], 0,
         lines("date,close,MTM(1)", "2024-01-01,10,", "2024-01-02,nan,nan",
               "2024-01-03,nan,", "2024-01-04,nan,", "2024-01-05,nan,",
               "2024-01-06,15,"),
         "qxcalc: warning: bars.csv: 4 missing values read as NaN (lines 3, "
         "4, 5, ...)\n"),
        ("missing values with --strict",
         lines("date,close", "2024-01-01,10", "2024-01-02, n/a "),
         ["--strict", "MTM", "1"], 2, "",
         "bars.csv:3: column 2 (close): missing value 'n/a' (--strict)\n"),
        ("a column no export reads is not read",
         lines("date,close,volume,open", "2024-01-01,10,1.2M,x",
               "2024-01-02,12,,-"), ["MTM", "1"], 0,
         lines("date,close,MTM(1)", "2024-01-01,10,", "2024-01-02,12,120"),
         ""),
        # Header names of common sources, and columns chosen by name.
        # <TICKER> is a symbol column: the output is in long format.
        ("angle-bracket names",
         lines("<TICKER>,<DATE>,<TIME>,<OPEN>,<HIGH>,<LOW>,<CLOSE>,<VOL>",
               "X,20240102,000000,1,11,9,10,100",
               "X,20240103,000000,1,13,11,12,300"),
         ["MTM", "1", "VROC", "1"], 0,
         lines("symbol,date time,close,MTM(1),VROC(1)",
               "X,20240102 000000,10,,", "X,20240103 000000,12,120,66.666664"),
         ""),
        ("Close/Last, Vol., currency signs",
         lines("Date,Close/Last,Vol.,Open", "01/03/2024,$15,100,-$2",
               "01/02/2024,$12,200,$-3"),
         ["--newest-first", "--date-format", "%m/%d/%Y", "MTM", "1", "VROC",
          "1", "EMA", "--series", "open", "1"], 0,
         lines('date,close,MTM(1),VROC(1),"EMA(open,1)"',
               "01/03/2024,15,125,-100,-2", "01/02/2024,12,,,-3"), ""),
        ("datetime and Volume in capitals",
         lines("DATETIME,CLOSE,VOLUME", "2024-01-01 09:30,10,1",
               "2024-01-01 09:31,12,2"), ["MTM", "1"], 0,
         lines("date,close,MTM(1)", "2024-01-01 09:30,10,",
               "2024-01-01 09:31,12,120"), ""),
        ("--price for every export, EMA's close included",
         lines("date,Close,Adj Close", "2024-01-01,10,5", "2024-01-02,12,6"),
         ["--price", "Adj Close", "MTM", "1", "EMA", "--series", "close", "1"],
         0, lines("date,Adj Close,MTM(1),\"EMA(close,1)\"", "2024-01-01,5,,5",
                  "2024-01-02,6,120,6"), ""),
        ("--map",
         lines("day,last,qty", "2024-01-01,10,4", "2024-01-02,12,1"),
         ["--map", "date=day,close=last,volume=qty", "VROC", "1"], 0,
         lines("date,last,VROC(1)", "2024-01-01,10,", "2024-01-02,12,-300"),
         ""),
        ("--map to a column that is not there",
         lines("date,close", "2024-01-01,10"),
         ["--map", "close=Last", "MTM", "1"], 2, "",
         "bars.csv:1: no 'Last' column (--map close=Last); the columns are "
         "date, close\n"),
        # Numbers.
        ("decimal comma in a file separated by semicolons",
         lines("date;close", "2024-01-01;1,5", "2024-01-02;2.25"),
         ["MTM", "1"], 0,
         lines("date,close,MTM(1)", "2024-01-01,1.5,", "2024-01-02,2.25,150"),
         ""),
        ("--decimal-comma with quoted fields",
         lines("date,close", '2024-01-01,"1,5"', '2024-01-02,"2,25"'),
         ["--decimal-comma", "MTM", "1"], 0,
         lines("date,close,MTM(1)", "2024-01-01,1.5,", "2024-01-02,2.25,150"),
         ""),
        ("--decimal-comma refuses a point",
         lines("date,close", "2024-01-01,1.5"),
         ["--decimal-comma", "MTM", "1"], 2, "",
         "bars.csv:2: column 2 (close): not a number: '1.5'\n"),
        ("--thousands",
         lines("date,close", '2024-01-01,"$1,000.5"', '2024-01-02,"2,001"'),
         ["--thousands", "MTM", "1"], 0,
         lines("date,close,MTM(1)", "2024-01-01,1000.5,",
               "2024-01-02,2001,200"), ""),
        ("--thousands with a decimal comma",
         lines("date;close", "2024-01-01;1.000,5", "2024-01-02;1 000,5"),
         ["--thousands", "MTM", "1"], 0,
         lines("date,close,MTM(1)", "2024-01-01,1000.5,",
               "2024-01-02,1000.5,100"), ""),
        ("thousands separators without the option",
         lines("date,close", '2024-01-01,"1,000"'), ["MTM", "1"], 2, "",
         "bars.csv:2: column 2 (close): not a number: '1,000' (digits grouped "
         "in threes: --thousands reads them)\n"),
        ("below the smallest subnormal rounds to zero",
         lines("date,close", "2024-01-01,1e-50", "2024-01-02,-1e-400",
               "2024-01-03,8e-46"), ["EMA", "--series", "close", "1"], 0,
         lines("date,close,\"EMA(close,1)\"", "2024-01-01,0,0",
               "2024-01-02,-0,0", "2024-01-03,1e-45,1e-45"), ""),
        ("beyond the largest float",
         lines("date,close", "2024-01-01,-3.5e38"), ["MTM", "1"], 2, "",
         "bars.csv:2: column 2 (close): out of the single-precision range: "
         "'-3.5e38'\n"),
        # Files that are not what they seem.
        ("UTF-16", "date,close\n2024-01-01,1\n".encode("utf-16"),
         ["MTM", "1"], 2, "",
         "bars.csv: UTF-16 text (by its byte-order mark): save it as UTF-8\n"),
        ("no header", lines("2024-01-01,10", "2024-01-02,12"), ["MTM", "1"],
         2, "", "bars.csv:1: the first row looks like data, not column names: "
         "is the header missing? (the first line names the columns, such as "
         "date, open, high, low, close, volume)\n"),
        ("bytes that are not UTF-8",
         b"date,close\n2024-01-01,\xa010\xe2\x82\xac\n", ["MTM", "1"], 2,
         "", "bars.csv:2: column 2 (close): not a number: "
         "'\\xa010\u20ac'\n"),
    ]

    def test_table(self):
        for label, text, args, status, stdout, stderr in self.CASES:
            with self.subTest(label):
                binary = isinstance(text, bytes)
                result = self.run_tool(self.file(text, binary=binary), *args)
                self.assertEqual(result.stderr.decode(), stderr)
                self.assertEqual(result.returncode, status)
                if stdout is not None:
                    self.assertEqual(result.stdout.decode(), stdout)

    def test_directory(self):
        os.mkdir(os.path.join(self.folder.name, "data"))
        result = self.run_tool("data", "MTM", "1")
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (2, b"", b"data: a folder without .csv files (each .csv "
                          b"file of a folder is read as one symbol)\n"))


class Warnings(Runner):
    def test_accepted_requests_that_need_a_word(self):
        name = self.file(BARS)
        result = self.run_tool(name, "MTM", "1.9", "MTM", "5", "VOLXG", "2",
                               "0.5", "1.5")
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stderr.decode(),
                         "qxcalc: warning: MTM 1.9: the period N 1.9 is "
                         "taken as 1\n"
                         "qxcalc: warning: MTM 5: no value written (5 bars; "
                         "look-back 4)\n"
                         "qxcalc: warning: VOLXG 2 0.5 1.5: the shift S 0.5 "
                         "is taken as 0\n")
        self.assertEqual(result.stdout.decode().splitlines()[0],
                         'date,close,MTM(1.9),MTM(5),"VOLXG(2,0.5,1.5)"')


class Help(Runner):
    def test_version_and_help(self):
        version = self.run_tool("--version")
        self.assertEqual((version.returncode, version.stdout.decode()),
                         (0, f"qxcalc {VERSION}\n"))
        text = self.run_tool("--help").stdout.decode()
        for option in ("--newest-first", "--price", "--map", "--strict",
                       "--decimal-comma", "--thousands", "--chart", "--size",
                       "--log", "--verbose", "--series", "--ext",
                       "--data-kind"):
            self.assertIn("  " + option, text)
        exports = [line.split()[0] for line in text.splitlines()
                   if line.startswith("  ") and line.split()[0].isupper()]
        self.assertEqual(exports, "CYOVAR DDEXG DMA DMKI EMA KSTVAR MTM "
                                  "VOLXG VR VROC VRXG".split())
        self.assertIn("  VOLXG N S K                 volume surge signal: N "
                      "period, S shift, K surge factor\n", text)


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
        # Each routine's first failed test, in words, alone on stderr, and
        # nothing on stdout, though the exports before it were accepted.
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
                self.assertEqual(result.stderr.decode(),
                                 "qxcalc: " + message + "\n")


class Chart(Runner):
    def test_panels_gaps_and_escaping(self):
        text = BARS.replace("close", "Q1 & <first>")
        result = self.run_tool(self.file(text), "--chart", "chart.svg",
                               "--price", "Q1 & <first>",
                               "MTM", "1", "DDEXG", "3", "0")
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        svg = ElementTree.parse(os.path.join(self.folder.name, "chart.svg"))
        ns = {"svg": "http://www.w3.org/2000/svg"}
        paths = svg.findall(".//svg:path", ns)
        self.assertEqual(len(paths), 3)  # close, MTM 1, DDEXG 3 0
        close, mtm, ddexg = (p.get("d") for p in paths)
        self.assertEqual((close.count("M"), close.count("L")), (1, 4))
        # MTM 1 wrote positions 1 to 3 only: one piece of three points.
        self.assertEqual((mtm.count("M"), mtm.count("L")), (1, 2))
        # DDEXG 3 0 wrote the last position alone: a dot.
        self.assertEqual(ddexg.count("M"), 1)
        self.assertEqual(len(svg.findall(".//svg:circle", ns)), 1)
        texts = [t.text for t in svg.findall(".//svg:text", ns)]
        self.assertIn("Q1 & <first>", texts)
        self.assertIn("bars.csv: 2024-01-01 to 2024-01-05 (5 bars)", texts)


    def chart(self, text, *args):
        result = self.run_tool(self.file(text), "--chart", "chart.svg", *args)
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        return ElementTree.parse(
            os.path.join(self.folder.name, "chart.svg")).getroot()

    def test_layout(self):
        """The averages over the price, a strip for a signal, the other
        exports below with their reference lines, dates at the day
        boundaries, the declared size."""
        ns = "{http://www.w3.org/2000/svg}"
        svg = self.chart(BARS, "--size", "640x480", "MTM", "1",
                         "VOLXG", "2", "1", "1.5", "EMA", "--series", "close",
                         "2", "VR", "2")
        self.assertEqual((svg.get("width"), svg.get("height")),
                         ("640.0", "480.0"))
        panels = [g for g in svg.iter(ns + "g") if g.get("class") == "panel"]
        self.assertEqual([(g.get("data-label"), len(g.get("data-series").split()))
                          for g in panels],
                         [("close", 2), ("VOLXG(2,1,1.5)", 1), ("MTM(1)", 1),
                          ("VR(2)", 1)])
        bottoms = [float(g.get("data-y")) + float(g.get("data-height"))
                   for g in panels]
        self.assertLess(bottoms[-1], 480 - 20)
        dashed = [[line.get("y1") for line in g.iter(ns + "line")
                   if line.get("stroke-dasharray")] for g in panels]
        self.assertEqual([len(d) for d in dashed], [0, 0, 1, 1])
        axis = [t.text for t in svg.iter(ns + "text")
                if t.get("text-anchor") == "middle"]
        self.assertEqual(axis, ["Jan 2", "Jan 3", "Jan 4", "Jan 5"])

    def test_too_small_a_size_grows_with_a_warning(self):
        exports = ["MTM", "1", "VROC", "1", "VR", "1", "DMKI", "1",
                   "KSTVAR", "0", "1", "2", "3", "CYOVAR", "0", "1", "2", "3"]
        result = self.run_tool(self.file(BARS), "--chart", "chart.svg",
                               "--size", "300x200", *exports)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stderr.decode(),
                         "qxcalc: warning: --size 300x200 leaves too little "
                         "room for the panels: the chart is 300x364\n")
        svg = ElementTree.parse(os.path.join(self.folder.name, "chart.svg"))
        self.assertEqual(svg.getroot().get("height"), "364.0")

    def test_log_scale_and_size(self):
        ns = "{http://www.w3.org/2000/svg}"
        text = lines("date,close", "2024-01-01,1", "2024-01-02,1000")
        svg = self.chart(text, "--log", "MTM", "1")
        labels = [t.text for t in svg.iter(ns + "text")
                  if t.get("text-anchor") == "end"]
        self.assertEqual(labels[:4], ["1", "2", "5", "10"])
        self.assertIn("1000", labels)
        result = self.run_tool(self.file(text), "--size", "100x9", "MTM", "1")
        self.assertEqual(result.stderr.decode(),
                         "qxcalc: argument 3 ('100x9'): needs WIDTHxHEIGHT in "
                         "whole pixels from 200 to 10000, such as 1280x760\n")


if __name__ == "__main__":
    QXCALC = os.path.abspath(sys.argv.pop(1))
    unittest.main()
