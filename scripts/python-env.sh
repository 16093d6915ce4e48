#!/usr/bin/env bash
# Makes .venv, a virtual environment over Debian's /usr/bin/python3 that
# sees its numpy, pandas, pytest and the rest, and installs qxfunc into it
# from this repository, offline.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -x .venv/bin/python ]; then
  /usr/bin/python3 -m venv --system-site-packages .venv
fi
.venv/bin/python -m pip install --quiet --no-build-isolation --no-index \
  --no-deps --force-reinstall --disable-pip-version-check . >/dev/null
echo "qxfunc installed in $(pwd)/.venv (use .venv/bin/python)"
