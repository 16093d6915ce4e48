"""Arbitrary arrays and parameters: every request either comes back with a
result of the right shape or is refused, nothing given is changed, and the
positions not written keep what result held."""
import numpy as np
import pytest
from hypothesis import given, settings
from hypothesis import strategies as st
from hypothesis.extra.numpy import arrays

import qxfunc

# Random parameters have fractions and random series NaN: those warnings
# are tested on their own.
pytestmark = pytest.mark.filterwarnings("ignore::qxfunc.QxWarning")
from conftest import bits, same_bits

FLOATS = st.floats(width=32, allow_nan=True, allow_infinity=True, allow_subnormal=True)
PARAMETERS = st.one_of(
    st.integers(-5, 60),
    st.sampled_from([0.0, 0.5, -0.5, 1.0, 2**31, -2**31 - 1, 3e9, float("nan"), float("inf"),
                     -float("inf"), 1e-45, 10**40]),
    FLOATS)
INT32 = st.integers(-2**31, 2**31 - 1)


def columns(count):
    return arrays(np.float32, count, elements=FLOATS)


@st.composite
def plain_requests(draw):
    name = draw(st.sampled_from(sorted(qxfunc.INDICATORS)))
    indicator = qxfunc.INDICATORS[name]
    count = draw(st.integers(0, 40))
    inputs = [draw(columns(count)) for _ in indicator.inputs]
    numbers = [draw(PARAMETERS) for _ in indicator.numbers]
    return indicator, inputs, numbers


@settings(max_examples=400, deadline=None)
@given(plain_requests())
def test_functions_answer_or_refuse_and_change_nothing(request_):
    indicator, inputs, numbers = request_
    before = [values.copy() for values in inputs]
    function = getattr(qxfunc, indicator.function)
    try:
        result = function(*inputs, *numbers)
    except qxfunc.RefusedError as error:
        assert str(error).startswith(indicator.name + ": ")
    else:
        assert result.dtype == np.float32 and result.shape == inputs[0].shape
    for values, original in zip(inputs, before):
        assert same_bits(values, original)


SLOT = st.one_of(st.none(), PARAMETERS, st.just("series"))


@st.composite
def raw_requests(draw):
    name = draw(st.sampled_from(sorted(qxfunc.INDICATORS)))
    count = draw(st.integers(0, 30))
    bars = {field: draw(columns(count))
            for field in draw(st.sets(st.sampled_from(["high", "low", "close", "volume"])))}
    indicator = qxfunc.INDICATORS[name]
    natural = ["series" if p.series else draw(st.one_of(st.integers(0, 12), PARAMETERS))
               for p in indicator.parameters]
    # Half of them laid out as the routine takes them, so that many are
    # accepted; the others anyhow.
    slots = draw(st.one_of(st.just(natural), st.lists(SLOT, max_size=4)))
    params = [draw(columns(count)) if slot == "series" else slot for slot in slots]
    options = dict(
        param1_start=draw(st.one_of(st.none(), st.one_of(INT32, st.integers(-3, 40)))),
        ext=(draw(FLOATS), draw(FLOATS)),
        data_kind=draw(st.one_of(st.sampled_from([0, 1, 2, 3]), INT32)),
        result=draw(st.one_of(st.none(), columns(count))))
    if not bars and "series" not in slots and options["result"] is None:
        count = 0
    return name, count, bars, params, options


@settings(max_examples=600, deadline=None)
@given(raw_requests())
def test_raw_calls_answer_or_refuse_and_keep_unwritten_positions(request_):
    name, count, bars, params, options = request_
    given_arrays = [*bars.values(), *(p for p in params if isinstance(p, np.ndarray))]
    initial = options["result"]
    if initial is not None:
        given_arrays.append(initial)
    before = [values.copy() for values in given_arrays]
    try:
        outcome = qxfunc.call(name, bars, params, **options)
    except qxfunc.RefusedError as error:
        assert error.indicator == name
    except ValueError as error:
        # A number in param1 that param1_start calls a series.
        assert "marks param1 as a series" in str(error)
    else:
        assert outcome.result.shape == outcome.written.shape == (count,)
        start = initial if initial is not None else np.full(
            count, 0.0 if name == "DDEXG" else np.nan, np.float32)
        kept = ~outcome.written
        assert np.array_equal(bits(outcome.result[kept]), bits(start[kept]))
    for values, original in zip(given_arrays, before):
        assert same_bits(values, original)


@settings(max_examples=200, deadline=None)
@given(plain_requests())
def test_function_is_call_with_nan_where_not_written(request_):
    indicator, inputs, numbers = request_
    if indicator.reads_result:
        return
    function = getattr(qxfunc, indicator.function)
    try:
        result = function(*inputs, *numbers)
    except qxfunc.RefusedError:
        return
    bars = dict(zip(indicator.inputs, inputs)) if not indicator.parameters[0].series else {}
    params = [inputs[0]] + numbers if indicator.parameters[0].series else numbers
    outcome = qxfunc.call(indicator.name, bars, params)
    expected = np.where(outcome.written, outcome.result, np.float32(np.nan))
    assert same_bits(result, expected)


def changed_positions(name, bars, params, options, count):
    """The positions the routine wrote, found by calling it twice over two
    different starting results: a position it writes changes in one of them
    at least."""
    found = np.zeros(count, dtype=bool)
    for fill in (0x7FC00000, 0x7FC00001):
        start = np.full(count, fill, np.uint32).view(np.float32)
        answer = qxfunc.call(name, bars, params, **options, result=start.copy())
        found |= bits(answer.result) != bits(start)
    return found


def check_written_against_two_calls(name, bars, params, options):
    """The written range less the gaps, and the mask, are the positions
    that two calls find; returns the gaps."""
    answer = qxfunc.call(name, bars, params, **options)
    count = len(answer.result)  # no bars where no array is given
    found = changed_positions(name, bars, params, options, count)
    span, gaps = answer.written_range, answer.gaps
    assert span.step == 1 and 0 <= span.start and span.stop <= count
    assert np.all(np.diff(gaps) > 0) and all(g in span for g in gaps)
    from_range = np.zeros(count, dtype=bool)
    from_range[span.start:span.stop] = True
    from_range[gaps] = False
    assert np.array_equal(from_range, found)
    returned, lookback, result, written = answer
    assert written is answer.written and np.array_equal(written, found)
    return gaps


@settings(max_examples=300, deadline=None)
@given(raw_requests())
def test_written_range_less_gaps_is_what_two_calls_find(request_):
    name, _, bars, params, options = request_
    if qxfunc.INDICATORS[name].reads_result:
        return  # it adds to result: a zero added changes nothing
    del options["result"]
    # As given, and with the options left at their defaults.
    for chosen in (options, {}):
        try:
            check_written_against_two_calls(name, bars, params, chosen)
        except qxfunc.RefusedError:
            pass
        except ValueError as error:
            assert "marks param1 as a series" in str(error)


NAN = float("nan")


@pytest.mark.parametrize("name,bars,params", [
    ("MTM", {"close": [1, -1, 2, 3, 0, 5, NAN, 7, 8]}, [1]),  # earlier close not above 0
    ("MTM", {"Close": [0, 2, 3, 4, 5, 6, -1, 8, 9, 10]}, [3]),
    ("VROC", {"volume": [5, 0, 2, -3, 4, NAN, 6, 7]}, [2]),  # own volume not above 0
])
@pytest.mark.parametrize("options", [{}, {"ext": (1.0, 2.0)}], ids=["plain", "options"])
def test_gaps_are_the_positions_left_unwritten(name, bars, params, options):
    as_float32 = {k: np.array(v, np.float32) for k, v in bars.items()}
    for given_bars in (bars, as_float32):  # converted first, and as they stand
        assert check_written_against_two_calls(name, given_bars, params, options).size
