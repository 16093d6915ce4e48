#!/usr/bin/python3
"""One line about a finished stage of scripts/test.sh, read from what the
runner wrote for machines rather than from its wording for people.

  stage_summary.py junit REPORT.xml    ctest's, pytest's or node's JUnit XML
  stage_summary.py fuzz LOG            libFuzzer's final statistics
  stage_summary.py ninja BUILD_DIR NS  the edges ninja ran since NS (ns since
                                       the epoch), from its .ninja_log

Exits 1, naming the file, when the report is missing or unreadable or when
it records a failed test, so that a stage never passes on a report that
says otherwise."""
import os
import sys
import xml.etree.ElementTree as ElementTree


class ReportError(Exception):
    pass


def junit_summary(path):
    """Counts the test cases of a JUnit report by outcome; node's reporter
    adds the diagnostics of its tests as comments, of which the timings are
    kept."""
    builder = ElementTree.TreeBuilder(insert_comments=True)
    try:
        root = ElementTree.parse(path, ElementTree.XMLParser(target=builder)).getroot()
    except (OSError, ElementTree.ParseError) as error:
        raise ReportError(f"{path}: no readable JUnit report ({error})") from None
    passed = skipped = 0
    failed = []
    timings = []
    for element in root.iter():
        if element.tag is ElementTree.Comment:
            text = (element.text or "").strip()
            if text.startswith("timing: "):
                timings.append(text)
        elif element.tag == "testcase":
            tags = {child.tag for child in element}
            if tags & {"failure", "error"}:
                failed.append(element.get("name", "?"))
            elif "skipped" in tags:
                skipped += 1
            else:
                passed += 1
    if failed:
        raise ReportError(f"{path}: {len(failed)} failed: {', '.join(failed)}")
    if passed == 0:
        raise ReportError(f"{path}: the report records no test that ran")
    line = f"{passed} tests passed"
    if skipped:
        line += f", {skipped} skipped"
    return line + "".join(f"; {timing}" for timing in timings)


def status_fields(line):
    """The "name: value" pairs of a libFuzzer status line."""
    words = line.replace(":", " : ").split()
    return {words[i - 1]: words[i + 1]
            for i in range(1, len(words) - 1) if words[i] == ":"}


def fuzz_summary(path):
    """libFuzzer's stat:: lines (-print_final_stats=1), the coverage of its
    last status line and the counters of the instrumented modules."""
    try:
        with open(path, encoding="utf-8", errors="replace") as log:
            lines = log.read().splitlines()
    except OSError as error:
        raise ReportError(f"{path}: no fuzzer log ({error})") from None
    stats = {}
    coverage = counters = None
    for line in lines:
        if line.startswith("stat::"):
            key, _, value = line[len("stat::"):].partition(":")
            stats[key.strip()] = value.strip()
        elif line.startswith("#") and "DONE" in line.split():
            coverage = status_fields(line).get("cov")
        elif line.startswith("INFO: Loaded") and "inline 8-bit counters" in line:
            counters = line.split("(", 1)[1].split()[0]
    if "number_of_executed_units" not in stats:
        raise ReportError(f"{path}: no final statistics (-print_final_stats=1)")
    return (f"{stats['number_of_executed_units']} executions, coverage "
            f"{coverage or '?'} of {counters or '?'} points, no finding")


def ninja_summary(build_dir, since_ns):
    """The edges of ninja's log whose outputs were written since the stage
    began: one entry per output, the outputs of one edge sharing its start,
    end and command hash. File times come from a coarser clock than the
    stage's start, so a second of slack is allowed."""
    path = os.path.join(build_dir, ".ninja_log")
    since_ns -= 1_000_000_000
    edges = set()
    try:
        with open(path, encoding="utf-8") as log:
            for line in log:
                fields = line.rstrip("\n").split("\t")
                if len(fields) == 5 and int(fields[2]) >= since_ns:
                    edges.add((fields[0], fields[1], fields[4]))
    except FileNotFoundError:
        raise ReportError(f"{path}: no ninja log") from None
    return f"built, {len(edges)} steps" if edges else "up to date"


def main(argv):
    try:
        if len(argv) == 3 and argv[1] == "junit":
            print(junit_summary(argv[2]))
        elif len(argv) == 3 and argv[1] == "fuzz":
            print(fuzz_summary(argv[2]))
        elif len(argv) == 4 and argv[1] == "ninja":
            print(ninja_summary(argv[2], int(argv[3])))
        else:
            print(__doc__, file=sys.stderr)
            return 2
    except ReportError as error:
        print(f"stage_summary: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
