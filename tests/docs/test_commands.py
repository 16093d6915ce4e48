"""Every command in README.md and docs/ runs as written: each line of a
```sh block exits 0, each ```python block runs, and where a Python line
shows its value in a comment (`# 9`, `# array([...], dtype=float32)`, on the
line or alone on the next), the value is that. They run in a scratch folder
that sees the repository's data/, scripts/, bench/, python/ and .venv, with
build/native/qxcalc the one under test ($QXCALC), and the files that the
examples name but the repository does not ship (download.csv, market.csv,
...) made from data/sample.csv.

A block that cannot run here has `<!-- not run -->` on the line before it,
and NOT_RUN below says why; the README's opening block, which must be its
first lines, goes unmarked.

usage: .venv/bin/python -m pytest tests/docs/test_commands.py
"""
import ast
import gzip
import io
import os
import pathlib
import re
import subprocess
import tokenize

import numpy as np
import pandas as pd
import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
QXCALC = pathlib.Path(os.environ.get("QXCALC", ROOT / "build" / "native" / "qxcalc"))
DOCUMENTS = ["README.md"] + sorted(f"docs/{p.name}" for p in (ROOT / "docs").glob("*.md"))
NOT_RUN_MARK = "<!-- not run -->"

# (document, the block's first line): why it is not run here.
NOT_RUN = {
    ("README.md", "bash scripts/build.sh"):
        "build.sh is the main job, and test.sh runs this very test",
    ("docs/internals.md", "cmake --preset native"):
        "these are the stages that scripts/test.sh runs before this test",
    ("docs/internals.md", "cmake --preset fuzz && cmake --build --preset fuzz"):
        "an hour of fuzzing; scripts/test.sh runs each target for a fixed time",
    ("docs/internals.md", "QX_FUZZ_CORPUS=build/fuzz/corpus-exports fuzz/run.sh exports 300"):
        "minutes of fuzzing and a build of its own, the fuzz-coverage preset",
    ("docs/python.md", "/usr/bin/python3 -m venv --system-site-packages ~/research-env"):
        "python/tests/test_install.py makes this install, offline, in a fresh folder",
    ("docs/python.md", "/usr/bin/python3 -m pip wheel --no-build-isolation --no-index"):
        "python/tests/test_install.py builds and installs this wheel in a fresh folder",
    ("docs/python.md", ".venv/bin/python python/examples/dask_screen.py build/market.csv"):
        "the second line needs a running cluster; the first runs in docs/qxcalc.md's block",
    ("docs/python.md", "from dask.distributed import Client"):
        "needs a running Dask cluster at the address it names",
    ("docs/live.md", "build/native/qxcalc --follow bars.csv MTM 10 VR 26"):
        "follows the file until stopped; tests/qxcalc/test_follow.py appends to one as it runs",
    ("docs/live.md", '#include "host/stream.h"'):
        "C++ against the host layer; tests/host/stream_test.cpp uses the stream as this does",
    ("docs/live.md", "const s = new LiveStream(qx, 'MTM', [10]);"):
        "tests/web/live.test.mjs drives LiveStream over the page's module as this does",
    ("docs/web.md", "/usr/bin/python3 -m http.server -d web 8000"):
        "serves until stopped; tests/web/browser.test.mjs loads the page in Chromium",
}
# Languages run by another test.
RUN_ELSEWHERE = {
    "js": "tests/web/compute.test.mjs runs docs/web.md's example under Node",
}
# Lines that need a build that an earlier stage of scripts/test.sh makes.
NEEDS = {"scripts/wine-run build/win32/qxcalc.exe": "build/win32/qxcalc.exe"}


def blocks():
    """(document, line, language, text, marked) of every fenced block with
    a language."""
    found = []
    for document in DOCUMENTS:
        text = (ROOT / document).read_text(encoding="utf-8")
        for match in re.finditer(r"^```(\w+)\n(.*?)^```", text, re.S | re.M):
            before = text[:match.start()].rstrip("\n").rsplit("\n", 1)[-1]
            line = text.count("\n", 0, match.start()) + 1
            opening = document == "README.md" and not found
            found.append((document, line, match.group(1), match.group(2),
                          before.strip() == NOT_RUN_MARK or opening))
    return found


BLOCKS = blocks()


def first_line(text):
    return text.splitlines()[0]


def not_run_reason(document, text):
    for (where, start), reason in NOT_RUN.items():
        if where == document and first_line(text).startswith(start):
            return reason
    return None


def test_each_block_not_run_is_marked_and_has_a_reason():
    marked = {(d, first_line(t)) for d, _, lang, t, m in BLOCKS if m}
    for document, line, language, text, mark in BLOCKS:
        reason = not_run_reason(document, text)
        assert mark == (reason is not None), (
            f"{document}:{line}: {'marked' if mark else 'not marked'} "
            f"{NOT_RUN_MARK} but {'no' if reason is None else 'a'} reason in NOT_RUN")
    for where, start in NOT_RUN:
        assert any(d == where and f.startswith(start) for d, f in marked), (
            f"NOT_RUN names a block of {where} that no longer is: {start}")


def test_languages_are_run_here_or_elsewhere():
    for document, line, language, text, mark in BLOCKS:
        if mark:
            continue  # NOT_RUN says why, and where it is run instead
        assert language in {"sh", "python"} | RUN_ELSEWHERE.keys(), (
            f"{document}:{line}: a ```{language} block that no test runs")
    # The Node test runs the first ```js block of docs/web.md, and only it.
    js = [(d, line) for d, line, lang, _, m in BLOCKS if lang == "js" and not m]
    assert [d for d, _ in js] == ["docs/web.md"], js


@pytest.fixture(scope="module")
def scratch(tmp_path_factory):
    """The folder the commands run in, with the files they name."""
    folder = tmp_path_factory.mktemp("commands")
    for name in ["data", "scripts", "bench", "python", "web", "fuzz", ".venv"]:
        (folder / name).symlink_to(ROOT / name)
    (folder / "build" / "native").mkdir(parents=True)
    (folder / "build" / "native" / "qxcalc").symlink_to(QXCALC.resolve())
    if (ROOT / "build" / "win32").is_dir():
        (folder / "build" / "win32").symlink_to(ROOT / "build" / "win32")
    sample = pd.read_csv(ROOT / "data" / "sample.csv", dtype=str)
    recent = sample[sample["date"] >= "2024"]

    def write(name, frame):
        frame.to_csv(folder / name, index=False)

    # A download: newest first, an adjusted close beside the close.
    write("download.csv", recent.rename(columns=str.title).assign(
        **{"Adj Close": recent["close"]})[::-1])
    # An export with names of its own.
    write("export.csv", recent.rename(columns={"date": "Day", "close": "Last",
                                               "volume": "Qty"}))
    write("bars.csv", recent)
    symbols = {name: recent.assign(close=(recent["close"].astype(float) * k).map("{:.2f}".format))
               for k, name in [(1, "AAPL"), (2, "MSFT"), (3, "NVDA")]}
    market = pd.concat([f.assign(symbol=name) for name, f in symbols.items()])
    market = market[["symbol"] + list(recent.columns)]
    write("market.csv", market)
    (folder / "daily").mkdir()
    for name, frame in symbols.items():
        write(f"{name}.csv", frame)
        write(f"daily/{name}.csv", frame)
    text = market.rename(columns={"symbol": "Code"}).to_csv(index=False)
    (folder / "market.csv.gz").write_bytes(gzip.compress(text.encode()))
    return folder


SHELL = [(d, line, t) for d, line, lang, t, m in BLOCKS if lang == "sh" and not m]


@pytest.mark.parametrize("document,line,text", SHELL, ids=[f"{d}:{n}" for d, n, _ in SHELL])
def test_shell_block_runs(scratch, document, line, text):
    for command in text.splitlines():
        needed = next((n for start, n in NEEDS.items() if command.startswith(start)), None)
        if needed and not (scratch / needed).exists():
            continue  # made by the win32 stage, which runs its own comparison
        done = subprocess.run(["bash", "-o", "pipefail", "-c", command], cwd=scratch,
                              capture_output=True, text=True, timeout=300)
        assert done.returncode == 0, f"{document}:{line}: {command}\n{done.stderr}"


def claims(source):
    """{line: the value its comment claims}, for comments that are a value:
    a number or an array(...) as numpy prints it."""
    found = {}
    code_lines = set()
    for token in tokenize.generate_tokens(io.StringIO(source).readline):
        if token.type == tokenize.COMMENT:
            words = token.string[1:].strip()
            try:
                node = ast.parse(words, mode="eval").body
            except SyntaxError:
                continue
            is_number = isinstance(node, ast.Constant) or (
                isinstance(node, ast.UnaryOp) and isinstance(node.operand, ast.Constant))
            is_array = (isinstance(node, ast.Call) and isinstance(node.func, ast.Name)
                        and node.func.id == "array")
            if is_number or is_array:
                row = token.start[0]
                # A comment alone on its line speaks of the line before.
                found[row if row in code_lines else row - 1] = words
        elif token.type not in (tokenize.NL, tokenize.NEWLINE, tokenize.INDENT,
                                tokenize.DEDENT, tokenize.ENDMARKER):
            code_lines.add(token.start[0])
    return found


def same_value(value, words):
    if words.startswith("array("):
        return re.sub(r"\s", "", repr(np.asarray(value))) == re.sub(r"\s", "", words)
    want = ast.literal_eval(words)
    return np.isscalar(value) and float(value) == float(want)


PYTHON_DOCUMENTS = sorted({d for d, _, lang, _, m in BLOCKS if lang == "python" and not m})


@pytest.mark.parametrize("document", PYTHON_DOCUMENTS)
def test_python_blocks_run_and_give_what_they_show(scratch, monkeypatch, document):
    """The document's blocks in order, in one namespace, as a reader runs
    them one after another."""
    monkeypatch.chdir(scratch)
    # docs/python.md's frame of many tickers, which it does not make.
    sample = pd.read_csv(ROOT / "data" / "sample.csv", index_col="date", parse_dates=True)
    wide = pd.concat({"AAPL": sample, "MSFT": sample * 2}, axis=1).swaplevel(axis=1)
    wide.columns = pd.MultiIndex.from_tuples([(f.title(), t) for f, t in wide.columns])
    namespace = {"bars_of_many_tickers": wide}
    checked = 0
    for where, line, language, text, mark in BLOCKS:
        if where != document or language != "python" or mark:
            continue
        shown = claims(text)
        for statement in ast.parse(text).body:
            place = f"{document}:{line + statement.lineno}"
            if isinstance(statement, ast.Expr):
                value = eval(compile(ast.Expression(statement.value), place, "eval"), namespace)
                words = shown.get(statement.end_lineno)
                if words is not None:
                    assert same_value(value, words), f"{place}: {value!r}, not {words}"
                    checked += 1
            else:
                exec(compile(ast.Module([statement], []), place, "exec"), namespace)
    if document == "docs/indicators.md":
        assert checked > 0, "no value shown in docs/indicators.md was compared"
