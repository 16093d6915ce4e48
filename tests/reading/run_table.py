"""Runs every case of the table through qxcalc: the values to the bit, the
dates, the warnings, or the exact message and exit status 2.

    python3 tests/reading/run_table.py build/native/qxcalc
"""
import csv
import io
import subprocess
import sys
import unittest

import table

QXCALC = None


def flags(options):
    words = []
    if options.get("newest_first"):
        words.append("--newest-first")
    if "date_format" in options:
        words += ["--date-format", options["date_format"]]
    if "missing" in options:
        words += ["--missing", options["missing"]]
    if options.get("thousands"):
        words.append("--thousands")
    if options.get("decimal_comma"):
        words.append("--decimal-comma")
    if "price" in options:
        words += ["--price", options["price"]]
    if "map" in options:
        words += ["--map", ",".join(f"{r}={c}" for r, c in options["map"].items())]
    return words


class Table(unittest.TestCase):
    def test_cases(self):
        for case in table.cases():
            with self.subTest(case["name"]):
                self.check(case)

    def check(self, case):
        roles = table.read_roles(case)
        exports = []
        for role in roles:
            exports += ["EMA", "--series", role, "1"]
        result = subprocess.run(
            [QXCALC, *flags(case.get("options", {})), case["file"], *exports],
            cwd=table.FILES, capture_output=True, text=True)
        if "error" in case:
            self.assertEqual(result.returncode, 2, result.stderr)
            self.assertEqual(result.stdout, "")
            self.assertEqual(result.stderr,
                             table.worded(case["error"], table.QXCALC_NAMES) + "\n")
            return
        self.assertEqual(result.returncode, 0, result.stderr)
        warnings = result.stderr.splitlines()
        for line in case.get("warnings", []):
            self.assertIn("qxcalc: warning: " + table.worded(line, table.QXCALC_NAMES),
                          warnings)
        rows = list(csv.reader(io.StringIO(result.stdout)))[1:]
        if case.get("options", {}).get("newest_first"):
            rows.reverse()
        if "dates" in case:
            self.assertEqual([row[0] for row in rows], case["dates"])
        nan = table.bits("nan")
        for k, role in enumerate(roles):
            if role not in case.get("columns", {}):
                continue
            want = [table.bits(v) for v in case["columns"][role]]
            if role == "close":
                self.assertEqual([table.bits(row[1]) for row in rows], want)
            # EMA over one bar gives each value itself, up to the first NaN,
            # which it carries to the end.
            if nan in want:
                want[want.index(nan):] = [nan] * (len(want) - want.index(nan))
            self.assertEqual([table.bits(row[2 + k]) for row in rows], want, role)


if __name__ == "__main__":
    QXCALC = sys.argv.pop(1)
    unittest.main()
