"""Installing as users do, offline: into a fresh venv over Debian's
python3 with pip install --no-build-isolation, and as a wheel installed
elsewhere; and the package with numpy alone, pandas blocked."""
import os
import pathlib
import subprocess
import sys

import pytest

from conftest import REPO

DEBIAN_PYTHON = "/usr/bin/python3"
# The sanitized run preloads its runtimes into every child: pip and CMake
# under them prove nothing more.
pytestmark = pytest.mark.skipif("asan" in os.environ.get("LD_PRELOAD", ""),
                                reason="not under the sanitizers' runtimes")

USE = ("import qxfunc, numpy; "
       "print(qxfunc.__version__, qxfunc.first_index('MTM', 10), "
       "qxfunc.mtm(numpy.array([1.0, 2.0, 4.0]), 1)[-1], qxfunc.__file__)")


def run(*command, cwd=None):
    done = subprocess.run([str(c) for c in command], capture_output=True, text=True, cwd=cwd)
    assert done.returncode == 0, done.stdout + done.stderr
    return done.stdout


def fresh_venv(path):
    run(DEBIAN_PYTHON, "-m", "venv", "--system-site-packages", path)
    return path / "bin" / "python"


OFFLINE = ["--no-build-isolation", "--no-index", "--disable-pip-version-check", "--quiet"]


def version():
    return (REPO / "VERSION").read_text().strip()


def test_pip_install_into_a_fresh_venv(tmp_path):
    python = fresh_venv(tmp_path / "env")
    run(python, "-m", "pip", "install", *OFFLINE, REPO)
    elsewhere = tmp_path / "work"
    elsewhere.mkdir()
    words = run(python, "-c", USE, cwd=elsewhere).split()
    assert words[:3] == [version(), "10", "200.0"]
    assert words[3].startswith(str(tmp_path / "env"))


def test_wheel_built_and_installed_elsewhere(tmp_path):
    run(DEBIAN_PYTHON, "-m", "pip", "wheel", *OFFLINE, "--no-deps", "-w", tmp_path / "wheels", REPO)
    wheels = list((tmp_path / "wheels").glob("qxfunc-*.whl"))
    assert [w.name.split("-")[1] for w in wheels] == [version()]
    python = fresh_venv(tmp_path / "other")
    run(python, "-m", "pip", "install", *OFFLINE, wheels[0])
    words = run(python, "-c", USE, cwd=tmp_path).split()
    assert words[:3] == [version(), "10", "200.0"]
    assert words[3].startswith(str(tmp_path / "other"))


def test_numpy_alone_without_pandas():
    code = ("import sys; sys.modules['pandas'] = None\n"
            "import numpy, qxfunc\n"
            "assert 'pandas' not in sys.modules or sys.modules['pandas'] is None\n"
            "close = numpy.array([10, 11, 12, 11.5, 12.5, 13])\n"
            "print(type(qxfunc.vr(close, close * 100, 2)).__name__, qxfunc.ema(close, 3)[-1],\n"
            "      qxfunc.mtm(close, 2, missing='drop')[2], qxfunc.first_index('VR', 2))\n"
            "try:\n"
            "    qxfunc.mtm(['x'], 1)\n"
            "except TypeError as error:\n"
            "    print('refused')\n")
    words = run(sys.executable, "-c", code, cwd=pathlib.Path("/")).split()
    assert words == ["ndarray", "12.46875", "120.0", "2", "refused"]
