"""numpydoc docstrings for the indicator functions and the df.qx methods,
written from the host layer's table of indicators, so that the help texts,
INDICATORS and the docstrings say the same."""
import textwrap

import numpy as np

from . import _core, _examples

_INPUTS = {
    "high": "the highs of the bars",
    "low": "the lows of the bars",
    "close": "the closes of the bars",
    "volume": "the volumes of the bars",
    "series": "the values to smooth (any series: closes, another indicator's values)",
}

_MISSING = """\
missing : {'nan', 'previous', 'drop'}, default 'nan'
    What to do with a missing value (NaN) in the arrays, as qxcalc's
    ``--missing``: compute with it as it stands, carry the value before it
    forward, or leave the row out of the computation (NaN at it in the
    result, which stays aligned to the input)."""


def _field(head, text):
    """A numpydoc entry: its head, then its text wrapped and indented."""
    return head + "\n" + textwrap.fill(text, 76, initial_indent="    ", subsequent_indent="    ")


def _number(parameter, name):
    if parameter.whole:
        return _field(f"{name} : float", f"The {parameter.meaning} {parameter.symbol}, a whole "
                      "number: stored in single precision, then truncated toward zero by the "
                      "routine; a fraction gives a FractionalWarning.")
    return _field(f"{name} : float", f"The {parameter.meaning} {parameter.symbol}, a real "
                  "number, stored in single precision (rounded to nearest once: 0.1 is used as "
                  "0.100000001490116).")


def _refusal(indicator):
    """What the routine says to parameters of 0, or None if it takes them."""
    slots = [0.0] * len(indicator.numbers)
    if indicator.parameters[0].series:
        slots.insert(0, np.zeros(1, np.float32))
    return _core.compute(indicator.index, 1, None, None, None, None, tuple(slots), None, 0.0, 0.0,
                         0, None, False)[4]


def _parameters(indicator, arrays=True, accessor=False):
    lines = []
    if arrays:
        for name in indicator.inputs:
            lines.append(_field(f"{name} : array_like or pandas.Series",
                            f"{_INPUTS[name].capitalize()}, oldest first; real numbers, stored "
                            "in single precision."))
    names = _argument_names(indicator)
    for parameter, name in zip(indicator.numbers, names):
        text = _number(parameter, name)
        if name == "l":
            text += " Defaults to 0."
        lines.append(text)
    if indicator.reads_result:
        lines.append(_field("ext : tuple of two floats, default (0.0, 0.0)",
                            "The extended-data record's two values, extValue1 and extValue2."))
        lines.append(_field("data_kind : int, default 0",
                            "The request's data kind, a 32-bit whole number."))
        lines.append(_field("base : array_like or pandas.Series, optional",
                            "The values the result holds before the call, which the routine "
                            "adds to; without it, zeros, and NaN afterwards where nothing was "
                            "written."))
    if accessor and indicator.parameters[0].series:
        lines.append(_field('column : str, default "close"',
                            "The column to smooth: a bar field (close, volume, ...) found "
                            "as the bar columns are, any other name by name in any case."))
    if accessor and (indicator.parameters[0].series or "close" in indicator.inputs):
        lines.append(_field("adjusted : bool, default False", 'Take the close from "Adj Close".'))
    lines.append(_MISSING)
    if accessor:
        lines.append(_field("price : str, optional", "The column read as the close, as in "
                            "read_csv."))
        lines.append(_field("map : dict, optional", "``{role: column}`` for open, high, low, "
                            "close or volume, as in read_csv."))
    return "\n".join(lines)


def _argument_names(indicator):
    names = [p.symbol.lower() for p in indicator.numbers]
    return names


def _sections(indicator, accessor):
    example_params = ", ".join(p.symbol for p in indicator.numbers)
    if accessor:
        returned = _field("pandas.Series or pandas.DataFrame",
                          "A float32 Series on the DataFrame's index, named after the indicator "
                          "and its parameters; over columns (field, ticker) of several tickers, "
                          "a DataFrame of columns (indicator, ticker).")
    else:
        returned = _field("numpy.ndarray or pandas.Series",
                          "float32, one value per bar; given a Series, a Series on its index "
                          "named after the indicator and its parameters.")
    returned += "\n" + textwrap.fill(
        f"Positions written: {indicator.written}. NaN before the first of them and wherever the "
        "routine writes nothing.", 76, initial_indent="    ", subsequent_indent="    ")
    refusal = _refusal(indicator)
    refused = (f'When the routine refuses the request (it returns -1 and writes nothing), with '
               f'the host layer\'s sentence, such as "{refusal}".' if refusal else
               "When the routine refuses the request, with the host layer's sentence.")
    return f"""{indicator.title.capitalize()}: {indicator.output}.

Parameters
----------
{_parameters(indicator, arrays=not accessor, accessor=accessor)}

Returns
-------
{returned}

Raises
------
{_field("RefusedError", refused)}
ValueError
    For arrays of different lengths, more than 2^31 - 1 bars, or a datetime
    index that is not in increasing order (sort it with ``sort_index()``).
TypeError
    For values that are not real numbers.

See Also
--------
first_index : The first position written: first_index("{indicator.name}", {example_params}).
lookback : The host's look-back answer, {indicator.lookback}.

Notes
-----
``first_index`` is the index of the first value written; ``lookback`` is
the host's look-back answer ({indicator.lookback}), which is not always
that index.

Every value is computed as the plug-in computes it: single-precision
inputs, double-precision arithmetic, one rounding to single precision at
each store, so the bits equal those of qxcalc and the chart.
"""


def function_doc(indicator):
    """The docstring of the package's function for `indicator`."""
    return _sections(indicator, accessor=False) + "\nExamples\n--------\n" + \
        _examples.FUNCTIONS[indicator.function]


def accessor_doc(indicator):
    """The docstring of the df.qx method for `indicator`."""
    return _sections(indicator, accessor=True) + "\nExamples\n--------\n" + \
        _examples.BARS + _examples.ACCESSOR[indicator.function]
