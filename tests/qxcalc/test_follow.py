#!/usr/bin/env python3
"""qxcalc --follow against a file that this test writes while qxcalc reads
it: every printed row equals the last row of qxcalc over the rows written
so far; a repeated date and a last line rewritten in place update the
forming bar; a FIFO ends the run when its writer closes it, a signal when
it is a file.

usage: test_follow.py QXCALC SAMPLE.csv
"""
import os
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

QXCALC = SAMPLE = None
EXPORTS = ["MTM", "3", "VR", "4", "VRXG", "4", "2", "DMKI", "3",
           "EMA", "--series", "close", "5", "DDEXG", "7", "0"]


def batch_last_row(path, rows):
    """qxcalc's last output row over the header and `rows`."""
    with open(path, "w") as f:
        f.write("".join(rows))
    run = subprocess.run([QXCALC, path] + EXPORTS, capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    return run.stdout.splitlines()[-1]


class Output:
    """qxcalc's standard output, line by line, as it comes."""

    def __init__(self, process):
        self.lines, self._ready = [], threading.Condition()
        threading.Thread(target=self._read, args=(process.stdout,), daemon=True).start()

    def _read(self, stream):
        with stream:
            for line in stream:
                with self._ready:
                    self.lines.append(line.rstrip("\n"))
                    self._ready.notify_all()

    def wait_for(self, count):
        with self._ready:
            if not self._ready.wait_for(lambda: len(self.lines) >= count, timeout=20):
                raise AssertionError(f"waited for {count} lines, got {self.lines}")
        return self.lines[count - 1]


class Follow(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        with open(SAMPLE) as f:
            sample = f.readlines()
        self.header, self.rows = sample[0], sample[1:40]
        self.scratch = os.path.join(self.dir.name, "batch.csv")

    def tearDown(self):
        self.dir.cleanup()

    def expect_row(self, output, count, rows):
        self.assertEqual(output.wait_for(count),
                         batch_last_row(self.scratch, [self.header] + rows))

    def test_a_growing_file_with_repeated_and_rewritten_rows(self):
        path = os.path.join(self.dir.name, "live.csv")
        with open(path, "w") as f:
            f.write(self.header + "".join(self.rows[:5]))
        process = subprocess.Popen([QXCALC, "--follow", path] + EXPORTS,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        output = Output(process)
        written = list(self.rows[:5])
        for k in range(5):
            self.expect_row(output, 2 + k, written[:k + 1])
        count = 6
        for row in self.rows[5:25]:
            with open(path, "a") as f:
                f.write(row)
            written.append(row)
            count += 1
            self.expect_row(output, count, written)
        # The forming bar: the same date appended again, with another close.
        date, *fields = self.rows[25].rstrip("\n").split(",")
        for close in ("60.5", "61.25"):
            fields[3] = close
            row = ",".join([date] + fields) + "\n"
            with open(path, "a") as f:
                f.write(row)
            written[-1:] = [row] if written[-1].startswith(date) else [written[-1], row]
            count += 1
            self.expect_row(output, count, written)
        # The last line rewritten in place, shorter.
        fields[3] = "59"
        written[-1] = ",".join([date] + fields) + "\n"
        with open(path, "r+b") as f:
            text = f.read()
            f.seek(text.rstrip(b"\n").rfind(b"\n") + 1)
            f.truncate()
            f.write(written[-1].encode())
        count += 1
        self.expect_row(output, count, written)
        process.send_signal(signal.SIGTERM)
        self.assertEqual(process.wait(timeout=20), 0)
        self.assertEqual(process.stderr.read(), "")
        process.stderr.close()

    def test_a_fifo_ends_when_its_writer_closes_it(self):
        path = os.path.join(self.dir.name, "live.fifo")
        os.mkfifo(path)
        process = subprocess.Popen([QXCALC, "--follow", path] + EXPORTS,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        output = Output(process)
        with open(path, "w") as fifo:
            fifo.write(self.header)
            for k, row in enumerate(self.rows[:12]):
                fifo.write(row)
                fifo.flush()
                self.expect_row(output, 2 + k, self.rows[:k + 1])
        self.assertEqual(process.wait(timeout=20), 0)
        self.assertEqual(len(output.lines), 13)
        process.stderr.close()

    def test_a_row_out_of_order_stops_with_its_line(self):
        process = subprocess.run(
            [QXCALC, "--follow", "-", "MTM", "1"], capture_output=True, text=True,
            input=self.header + self.rows[1] + self.rows[0])
        self.assertEqual(process.returncode, 2)
        self.assertIn("line 3", process.stderr)
        self.assertEqual(len(process.stdout.splitlines()), 2)

    def test_refusals_and_conflicts(self):
        for words, message in [(["MTM", "0"], "MTM 0: refused: the period N must be at least 1"),
                               (["--chart", "x.svg", "MTM", "1"], "cannot take --chart")]:
            process = subprocess.run([QXCALC, "--follow", "-"] + words, capture_output=True,
                                     text=True, input=self.header)
            self.assertEqual(process.returncode, 2)
            self.assertIn(message, process.stderr)

    def test_a_stream_reads_as_without_follow(self):
        """Blank lines and CR LF line ends read as in one run over the whole
        input, and an input that ends before its first bar is refused as
        there."""
        rows = "2024-01-01,10\n2024-01-02,11\n"
        cases = [
            ("blank lines", "date,close\n\n" + rows.replace("\n", "\n \n")),
            ("CR LF", "date,close\r\n\r\n" + rows.replace("\n", "\r\n")),
            ("no line break at the end", "date,close\n" + rows[:-1]),
            ("empty", ""),
            ("a header alone", "date,close\n"),
            ("blank lines alone", "date,close\n\n \n\n"),
            ("a missing column", "date,open\n"),
        ]
        for label, text in cases:
            with self.subTest(label):
                batch, followed = (
                    subprocess.run([QXCALC, *words, "-", "MTM", "1"],
                                   capture_output=True, input=text.encode(),
                                   timeout=20)
                    for words in ([], ["--follow"]))
                self.assertEqual(
                    (followed.returncode, followed.stdout, followed.stderr),
                    (batch.returncode, batch.stdout, batch.stderr))


if __name__ == "__main__":
    QXCALC, SAMPLE = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1])
