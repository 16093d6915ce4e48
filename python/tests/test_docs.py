"""The docstrings: every public function and df.qx method has a numpydoc
docstring whose sections name its parameters, and its examples pass."""
import doctest
import inspect

import pytest
from numpydoc.validate import validate

import qxfunc
import qxfunc._frame
import qxfunc._functions
import qxfunc._read
import qxfunc.dask

FUNCTIONS = [name for name in qxfunc.__all__ if callable(getattr(qxfunc, name))
             and not inspect.isclass(getattr(qxfunc, name))]
METHODS = [f"qxfunc._frame.QxAccessor.{name}" for name, _ in
           inspect.getmembers(qxfunc._frame.QxAccessor, inspect.isfunction)
           if not name.startswith("_")]
# Parameters not documented or documented but absent, no Returns, no
# Examples, no docstring at all.
CHECKED = {"PR01", "PR02", "RT01", "EX01", "GL08"}


@pytest.mark.parametrize("path", [f"qxfunc.{name}" for name in FUNCTIONS] + METHODS)
def test_numpydoc_sections_are_complete(path):
    errors = [(code, text) for code, text in validate(path)["errors"] if code in CHECKED]
    assert errors == []


@pytest.mark.parametrize("module", [qxfunc, qxfunc._functions, qxfunc._frame, qxfunc._read, qxfunc.dask],
                         ids=lambda m: m.__name__)
def test_examples_pass_as_doctests(module):
    finder = doctest.DocTestFinder()
    runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS | doctest.NORMALIZE_WHITESPACE)
    for test in finder.find(module, module.__name__):
        runner.run(test)
    failed, tried = runner.summarize(verbose=False)
    assert failed == 0 and (tried > 0 or module is qxfunc.dask)
