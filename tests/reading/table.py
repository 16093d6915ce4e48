"""The table of input files that every front end reads alike (README.md):
its cases, and each front end's words for the options in messages."""
import json
import os
import re
import struct

FOLDER = os.path.dirname(os.path.abspath(__file__))
FILES = os.path.join(FOLDER, "files")

QXCALC_NAMES = {
    "newest_first": "--newest-first",
    "date_format": "--date-format {}",
    "map": "--map {}=COLUMN",
    "missing_error": "--strict",
    "thousands": "--thousands",
}
PYTHON_NAMES = {
    "newest_first": "newest_first=True",
    "date_format": "date_format='{}'",
    "map": "map={{'{}': 'COLUMN'}}",
    "missing_error": "missing='error'",
    "thousands": "thousands=','",
}


def cases():
    with open(os.path.join(FOLDER, "cases.json"), encoding="utf-8") as f:
        return json.load(f)


def worded(template, names):
    """The template with {option} and {option:value} in a front end's words."""
    def word(match):
        name, value = match.group(1), match.group(2)
        return names[name].format(value) if value is not None else names[name]
    return re.sub(r"\{(\w+)(?::([^}]*))?\}", word, template)


def bits(value):
    """The float32 bits of a number, or of a value's shortest text."""
    return struct.unpack("<I", struct.pack("<f", float(value)))[0]


def read_roles(case):
    """The roles a front end reads for the case, the close first."""
    roles = list(case.get("columns", {})) or case.get("read", ["close"])
    return ["close"] + [r for r in roles if r != "close"]
