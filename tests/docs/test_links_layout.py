"""README.md and docs/ against the tree: every relative link leads to a
file or folder that exists (and to a heading of it, where it names one),
the paths in backticks exist, and the layout table of docs/internals.md
names every top-level folder, only folders that exist, and the layers in
the order in which they include one another.

usage: python3 -m pytest tests/docs/test_links_layout.py
"""
import glob
import pathlib
import re
import subprocess

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
DOCUMENTS = [ROOT / "README.md"] + sorted((ROOT / "docs").glob("*.md"))


def anchor(heading):
    """The anchor a heading gets on the forge's page of the file."""
    words = re.sub(r"[^\w\- ]", "", heading.strip().lower())
    return words.replace(" ", "-")


def anchors(path):
    text = path.read_text(encoding="utf-8")
    text = re.sub(r"^```.*?^```", "", text, flags=re.S | re.M)
    return {anchor(h) for h in re.findall(r"^#+ (.*)$", text, re.M)}


@pytest.mark.parametrize("document", DOCUMENTS, ids=lambda p: str(p.relative_to(ROOT)))
def test_relative_links_resolve(document):
    text = document.read_text(encoding="utf-8")
    text = re.sub(r"^```.*?^```", "", text, flags=re.S | re.M)
    broken = []
    for target in re.findall(r"\]\(([^)\s]+)\)", text):
        if re.match(r"[a-z]+:", target):
            continue  # a web address
        path, _, fragment = target.partition("#")
        resolved = (document.parent / path).resolve() if path else document
        if not resolved.exists():
            broken.append(f"{target}: no such file")
        elif fragment and resolved.suffix == ".md" and fragment not in anchors(resolved):
            broken.append(f"{target}: no heading '{fragment}'")
    assert broken == []


def layout_folders():
    text = (ROOT / "docs" / "internals.md").read_text(encoding="utf-8")
    section = text.split("## Layout\n", 1)[1].split("\n## ", 1)[0]
    rows = re.findall(r"^\| `([^`]+)/` \|(.*)\|$", section, re.M)
    named = {folder for folder, _ in rows}
    within = {m for _, words in rows for m in re.findall(r"`([\w./-]+/)`", words)}
    return named, within


def tracked_top_level_folders():
    files = subprocess.run(["git", "ls-files"], cwd=ROOT, capture_output=True,
                           text=True, check=True).stdout.splitlines()
    return {f.split("/", 1)[0] for f in files if "/" in f and not f.startswith(".")}


def test_the_layout_names_every_top_level_folder_and_only_real_ones():
    named, within = layout_folders()
    assert named == tracked_top_level_folders()
    missing = sorted(f for f in within if not (ROOT / f).is_dir())
    assert missing == []


# Paths that the build makes, which the documents may name.
GENERATED = {"web/dist/"}


@pytest.mark.parametrize("document", DOCUMENTS, ids=lambda p: str(p.relative_to(ROOT)))
def test_the_paths_named_in_the_text_exist(document):
    """`tests/behaviour/test_vr.cpp`, `host/run.h`, `fuzz/corpus`: each path in
    backticks under a tracked top-level folder names something that is
    there (a * as the shell reads it, NAME as any name)."""
    text = re.sub(r"^```.*?^```", "", document.read_text(encoding="utf-8"),
                  flags=re.S | re.M)
    top = tracked_top_level_folders()
    missing = []
    for words in re.findall(r"`([^`\s]+)`", text):
        # NAME stands for any indicator's name.
        path = re.split(r"[#:]", words.rstrip(".,;"))[0].replace("NAME", "*")
        if "/" in path and path.split("/", 1)[0] in top and path not in GENERATED:
            if not glob.glob(str(ROOT / path)):
                missing.append(words)
    assert missing == []


def test_includes_run_down_the_layers_in_the_order_of_the_layout():
    """A file of one of the code's folders includes only its own folder and
    those above it in the table, from interface/ to web/."""
    text = (ROOT / "docs" / "internals.md").read_text(encoding="utf-8")
    section = text.split("## Layout\n", 1)[1].split("\n## ", 1)[0]
    order = re.findall(r"^\| `([^`]+)/` \|", section, re.M)
    layers = order[:order.index("web") + 1]
    files = subprocess.run(["git", "ls-files", *layers], cwd=ROOT, capture_output=True,
                           text=True, check=True).stdout.splitlines()
    upward = []
    for name in files:
        if not name.endswith((".cpp", ".h")):
            continue
        own = layers.index(name.split("/", 1)[0])
        source = (ROOT / name).read_text(encoding="utf-8")
        for folder in re.findall(r'^#include "(\w+)/', source, re.M):
            if folder in layers and layers.index(folder) > own:
                upward.append(f"{name} includes {folder}/")
    assert upward == []
