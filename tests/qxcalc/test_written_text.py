#!/usr/bin/env python3
"""Text from the input as qxcalc writes it: CSV cells that a spreadsheet
would run as formulas are defused, numbers left as they are; the SVG
chart is well-formed XML whatever bytes a name holds; a logarithmic scale
over prices that are not all above 0 is refused.

usage: test_written_text.py QXCALC
"""
import csv
import io
import os
import subprocess
import sys
import tempfile
import unittest
from xml.etree import ElementTree

QXCALC = None
SVG = "{http://www.w3.org/2000/svg}"


class Runner(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.folder = os.fsencode(folder.name)

    def run_tool(self, files, *args):
        for name, data in files.items():
            with open(os.path.join(self.folder, os.fsencode(name)), "wb") as f:
                f.write(data)
        return subprocess.run([QXCALC, *map(os.fsencode, args)],
                              cwd=self.folder,
                              capture_output=True, timeout=60)


class CsvCells(Runner):
    def test_formula_cells_are_defused(self):
        # (symbol as in the file, as read back from the output's CSV)
        cases = [
            ("=HYPERLINK(\"http://x\",\"y\")", "'=HYPERLINK(\"http://x\",\"y\")"),
            ("+1+cmd|' /C calc'!A0", "'+1+cmd|' /C calc'!A0"),
            ("-2+3", "'-2+3"),
            ("@SUM(A1:A9)", "'@SUM(A1:A9)"),
            ("-1", "-1"),  # a plain number is left alone
            ("+1.5e3", "+1.5e3"),
            ("A=B", "A=B"),
            ("'quoted", "'quoted"),
        ]
        rows = "".join(f'"{symbol.replace(chr(34), chr(34) * 2)}",'
                       f"2024-01-0{day},{day}\n"
                       for symbol, _ in cases for day in (1, 2))
        result = self.run_tool({"long.csv": b"symbol,date,=1+2\n" +
                                rows.encode()},
                               "long.csv", "--price", "=1+2", "MTM", "1")
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        table = list(csv.reader(io.StringIO(result.stdout.decode())))
        self.assertEqual(table[0], ["symbol", "date", "'=1+2", "MTM(1)"])
        self.assertEqual([row[0] for row in table[1::2]],
                         [written for _, written in cases])
        # The numbers, negative ones too, are untouched.
        self.assertEqual(table[2][2:], ["2", "200"])

    def test_dates_and_series_names(self):
        bars = (b"date,close,-x\n=1+1,10,1\n@2,5,2\n-3,20,3\n")
        result = self.run_tool({"b.csv": bars}, "b.csv", "MTM", "1",
                               "EMA", "--series", "-x", "2")
        table = list(csv.reader(io.StringIO(result.stdout.decode())))
        if result.returncode == 0:
            self.assertEqual([row[0] for row in table[1:]],
                             ["'=1+1", "'@2", "-3"])
            self.assertEqual(table[0][3], "EMA(-x,2)")
        else:  # a reader that refuses such dates writes nothing
            self.assertEqual(result.stdout, b"")


class SvgChart(Runner):
    def chart(self, bars, name=b"bars.csv", *args):
        result = self.run_tool({name: bars}, name, "--chart", "chart.svg",
                               *args)
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        with open(os.path.join(self.folder, b"chart.svg"), "rb") as f:
            return ElementTree.fromstring(f.read())

    def test_any_bytes_in_names_give_well_formed_xml(self):
        nasty = [b"ctl\x01\x08\x1b", b"bad\xff\xc3(", b"<&>\"'",
                 b"surrogate\xed\xa0\x80", b"nonchar\xef\xbf\xbf",
                 b"cut\xe2\x82", b"fine \xe2\x82\xac"]
        for text in nasty:
            with self.subTest(text=text):
                bars = (b"date,close," + text +
                        b"\n2024-01-01,10,1\n2024-01-02,12,2\n")
                svg = self.chart(bars, b"in " + text.replace(b"/", b"") +
                                 b".csv", b"--price", text, "MTM", "1")
                words = [t.text for t in svg.iter(SVG + "text")]
                self.assertTrue(any(w and w.startswith("in ") for w in words))
                if text == b"<&>\"'":
                    self.assertIn("<&>\"'", words)
                if text == b"fine \xe2\x82\xac":
                    self.assertIn("fine \u20ac", words)

    def test_log_scale_needs_prices_above_zero(self):
        cases = [("a negative close", "-2", "2024-01-02 is -2"),
                 ("a zero close", "0", "2024-01-02 is 0")]
        for label, close, where in cases:
            with self.subTest(label):
                bars = f"date,close\n2024-01-01,1\n2024-01-02,{close}\n" \
                       "2024-01-03,3\n"
                result = self.run_tool({"b.csv": bars.encode()}, "b.csv",
                                       "--chart", "c.svg", "--log", "MTM", "1")
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, b"")
                self.assertEqual(
                    result.stderr.decode(),
                    f"qxcalc: --log: the close of {where}, and a logarithmic "
                    "scale shows only prices above 0: leave out --log\n")
                self.assertFalse(os.path.exists(
                    os.path.join(self.folder, b"c.svg")))
        # A missing close is a gap, not a refusal.
        svg = self.chart(b"date,close\n2024-01-01,1\n2024-01-02,\n"
                         b"2024-01-03,3\n", b"bars.csv", "--log", "MTM", "1")
        close = next(svg.iter(SVG + "path")).get("d")
        self.assertEqual(close.count("M"), 2)


if __name__ == "__main__":
    QXCALC = os.path.abspath(sys.argv.pop(1))
    unittest.main()
