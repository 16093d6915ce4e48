#!/usr/bin/env python3
"""qxcalc reads any stream as it reads a file: standard input, a FIFO, a
process substitution and gzip-compressed files give the same bytes as
the plain file, for one series and for many symbols; a damaged .gz is
refused, never read as a shorter series.

usage: test_streams.py QXCALC
"""
import gzip
import os
import re
import subprocess
import sys
import tempfile
import threading
import unittest

QXCALC = None
ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")

ONE_SERIES = "date,close\n" + "".join(
    f"2024-01-{day:02},{10 + day % 7}\n" for day in range(1, 29))
MANY = "symbol,date,close\n" + "".join(
    f"{symbol},2024-01-{day:02},{base + day}\n"
    for symbol, base in (("AAA", 10), ("BBB", 50)) for day in range(1, 6))


class Runner(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.folder = folder.name


class Streams(Runner):
    def path(self, name, data):
        path = os.path.join(self.folder, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def run_shell(self, command, stdin=None):
        """`command` in bash, with "Q" standing for qxcalc."""
        return subprocess.run(["bash", "-c", command, "bash", QXCALC],
                              cwd=self.folder, input=stdin,
                              capture_output=True, timeout=60)

    def fifo(self, name, data):
        path = os.path.join(self.folder, name)
        os.mkfifo(path)

        def feed():
            with open(path, "wb") as f:
                f.write(data)
        writer = threading.Thread(target=feed, daemon=True)
        writer.start()
        self.addCleanup(writer.join, 10)
        return path

    def test_every_stream_reads_as_the_file(self):
        for text, args in ((ONE_SERIES, "MTM 3 EMA --series close 4"), (MANY, "MTM 1")):
            data = text.encode()
            self.path("bars.csv", data)
            self.path("bars.csv.gz", gzip.compress(data))
            # Two gzip members one after the other, as `cat a.gz b.gz`.
            half = data.index(b"\n", len(data) // 2) + 1
            self.path("members.gz", gzip.compress(data[:half]) +
                      gzip.compress(data[half:]))
            plain = self.run_shell(f'"$1" bars.csv {args}')
            self.assertEqual(plain.returncode, 0, plain.stderr)
            ways = {
                "pipe": f'cat bars.csv | "$1" - {args}',
                "process substitution": f'"$1" <(cat bars.csv) {args}',
                "gzip file": f'"$1" bars.csv.gz {args}',
                "gzip on standard input": f'"$1" - {args} < bars.csv.gz',
                "gzip members": f'"$1" members.gz {args}',
                "zcat substitution": f'"$1" <(zcat bars.csv.gz) {args}',
            }
            for way, command in ways.items():
                with self.subTest(text=text[:6], way=way):
                    result = self.run_shell(command)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertEqual(result.stdout, plain.stdout)
            with self.subTest(text=text[:6], way="fifo"):
                fifo = self.fifo(f"fifo{len(text)}", data)
                result = self.run_shell(f'"$1" {fifo} {args}')
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout, plain.stdout)

    def test_damaged_gzip_is_refused(self):
        whole = gzip.compress(ONE_SERIES.encode())
        cases = [
            ("cut.gz", whole[:len(whole) // 2],
             "cut.gz: the compressed data ends early (a truncated file?)"),
            ("tail.gz", whole + b"date,close\n",
             "tail.gz: bytes after the end of the compressed data"),
            ("bad.gz", whole[:10] + bytes(40) + whole[50:],
             "bad.gz: not valid gzip data"),
        ]
        for name, data, message in cases:
            with self.subTest(name):
                self.path(name, data)
                for command in (f'"$1" {name} MTM 3', f'"$1" - MTM 3 < {name}'):
                    result = self.run_shell(command)
                    self.assertEqual(result.returncode, 2)
                    self.assertEqual(result.stdout, b"")
                    self.assertIn(message.split(":", 1)[1],
                                  result.stderr.decode())


class Guide(Runner):
    def test_the_guide_examples_write_what_the_file_gives(self):
        with open(os.path.join(ROOT, "docs", "qxcalc.md")) as f:
            guide = f.read()
        section = guide.split("## Streams and compressed files")[1]
        block = re.search(r"```sh\n(.*?)```", section, re.S).group(1)
        plain = subprocess.run([QXCALC, "data/sample.csv", "MTM", "10"],
                               cwd=ROOT, capture_output=True, check=True)
        for line in block.splitlines():
            command = line.replace("build/native/qxcalc", '"$1"').replace(
                "build/", self.folder + "/")
            with self.subTest(line):
                result = subprocess.run(["bash", "-c", command, "bash",
                                         QXCALC], cwd=ROOT,
                                        capture_output=True, timeout=60)
                self.assertEqual(result.returncode, 0, result.stderr)
                if "qxcalc" in line:
                    self.assertEqual(result.stdout, plain.stdout)


if __name__ == "__main__":
    QXCALC = os.path.abspath(sys.argv.pop(1))
    unittest.main()
