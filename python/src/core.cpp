// qxfunc._core: the host layer for Python. It takes columns that the
// package has already made single precision, lays out the request, runs the
// export with the GIL released and hands back the result, the written
// positions and, for a refused request, the host layer's sentence.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <array>
#include <bit>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/indicators.h"
#include "host/module.h"
#include "host/run.h"

namespace py = pybind11;

namespace {

using FloatArray = py::array_t<float, py::array::c_style>;
using MaybeArray = std::optional<FloatArray>;

struct Entry {
  const qxhost::Indicator* indicator;
  qxhost::Routine routine;
};

// Every indicator with its routine, in the host table's order. Built once,
// never changed.
const std::vector<Entry>& entries() {
  static const std::vector<Entry> table = [] {
    std::vector<Entry> built;
    for (const qxhost::Indicator& indicator : qxhost::indicators()) {
      std::string error;
      const qxhost::Routine routine =
          qxhost::find_routine(indicator.name, error);
      if (!routine.compute || !routine.lookback)
        throw std::runtime_error(error);
      built.push_back({&indicator, routine});
    }
    return built;
  }();
  return table;
}

const Entry& entry(int index) {
  const std::vector<Entry>& table = entries();
  if (index < 0 || static_cast<size_t>(index) >= table.size())
    throw py::index_error("no indicator number " + std::to_string(index));
  return table[static_cast<size_t>(index)];
}

int32_t bar_count(py::ssize_t count) {
  if (count < 0 || count > INT32_MAX)
    throw py::value_error("the number of bars must lie between 0 and " +
                          std::to_string(INT32_MAX) + "; got " +
                          std::to_string(count));
  return static_cast<int32_t>(count);
}

const float* column_data(const MaybeArray& column, py::ssize_t count,
                         const char* what) {
  if (!column) return nullptr;
  if (column->ndim() != 1 || column->size() != count)
    throw py::value_error(std::string(what) + ": expected " +
                          std::to_string(count) + " values in one dimension");
  return column->data();
}

// A parameter slot: None (absent), a number, or a series of `count` floats
// kept alive in `kept`.
qxhost::Slot slot_of(const py::handle& value, py::ssize_t count, int number,
                     std::vector<FloatArray>& kept) {
  if (value.is_none()) return {};
  if (py::isinstance<py::array>(value)) {
    FloatArray series = py::cast<FloatArray>(value);
    const std::string what = "param" + std::to_string(number);
    if (series.ndim() != 1 || series.size() != count)
      throw py::value_error(what + ": a series needs " + std::to_string(count) +
                            " values in one dimension");
    if (count == 0) {
      // No bars, but a routine may still read element 0 of a parameter:
      // give it one NaN to read.
      series = FloatArray(1);
      series.mutable_data()[0] = std::numeric_limits<float>::quiet_NaN();
    }
    kept.push_back(series);
    return qxhost::Slot::of_series(series.data());
  }
  return qxhost::Slot::of(static_cast<float>(py::cast<double>(value)));
}

qxhost::Request request_of(py::ssize_t count, const py::tuple& params,
                           std::optional<int32_t> param1_start, float ext1,
                           float ext2, int32_t data_kind,
                           std::vector<FloatArray>& kept) {
  qxhost::Request request;
  request.count = bar_count(count);
  if (params.size() > 4)
    throw py::value_error("at most four parameters; got " +
                          std::to_string(params.size()));
  for (size_t k = 0; k < params.size(); ++k)
    request.params[k] =
        slot_of(params[k], count, static_cast<int>(k) + 1, kept);
  request.param1_start = param1_start;
  request.ext_value1 = ext1;
  request.ext_value2 = ext2;
  request.data_kind = data_kind;
  return request;
}

struct Columns {
  const float* high;
  const float* low;
  const float* close;
  const float* volume;
};

Columns columns_of(py::ssize_t count, const MaybeArray& high,
                   const MaybeArray& low, const MaybeArray& close,
                   const MaybeArray& volume) {
  return {column_data(high, count, "high"), column_data(low, count, "low"),
          column_data(close, count, "close"),
          column_data(volume, count, "volume")};
}

// Lays out the bars, fills result as the call starts it (a copy of
// `initial`, zeros for a routine that adds to what result holds, else the
// quiet NaN sentinel) and runs the export, all with the GIL released.
qxhost::Outcome execute(const Entry& e, qxhost::Request& request,
                        const Columns& columns, const float* initial,
                        float* out, uint8_t* written) {
  const auto n = static_cast<size_t>(request.count);
  const bool from_zeros = !initial && e.indicator->reads_result;
  const qxhost::Start start = initial || from_zeros ? qxhost::Start::kAsGiven
                                                    : qxhost::Start::kSentinel;
  py::gil_scoped_release unlocked;
  const std::vector<BarRecord> bars = qxhost::make_bars(
      n, columns.high, columns.low, columns.close, columns.volume);
  request.bars = bars.data();
  if (initial) std::memcpy(out, initial, n * sizeof(float));
  if (from_zeros) std::fill(out, out + n, 0.0f);
  return qxhost::run(e.routine, *e.indicator, request, out, start, written);
}

py::object sentence_of(const Entry& e, const qxhost::Outcome& outcome,
                       const qxhost::Request& request) {
  if (!outcome.refused()) return py::none();
  return py::str(
      qxhost::refusal_sentence(*e.indicator, outcome.verdict, request));
}

// Runs indicator `index` and returns (returned, lookback, result, written
// or None, refusal sentence or None).
py::tuple compute(int index, py::ssize_t count, const MaybeArray& high,
                  const MaybeArray& low, const MaybeArray& close,
                  const MaybeArray& volume, const py::tuple& params,
                  std::optional<int32_t> param1_start, float ext1, float ext2,
                  int32_t data_kind, const MaybeArray& initial,
                  bool want_written) {
  const Entry& e = entry(index);
  std::vector<FloatArray> kept;
  qxhost::Request request =
      request_of(count, params, param1_start, ext1, ext2, data_kind, kept);
  const Columns columns = columns_of(count, high, low, close, volume);
  const float* start_values = column_data(initial, count, "result");

  FloatArray result(count);
  py::object written = py::none();
  uint8_t* written_data = nullptr;
  if (want_written) {
    py::array_t<bool> mask(count);
    written_data = reinterpret_cast<uint8_t*>(mask.mutable_data());
    written = std::move(mask);
  }
  const qxhost::Outcome outcome = execute(e, request, columns, start_values,
                                          result.mutable_data(), written_data);
  py::object sentence = sentence_of(e, outcome, request);
  return py::make_tuple(outcome.returned, outcome.lookback, std::move(result),
                        std::move(written), std::move(sentence));
}

// A Python float, or an int below 2^53 in magnitude, as a number slot.
bool plain_number(py::handle value, qxhost::Slot& slot) {
  double x = 0.0;
  if (PyFloat_CheckExact(value.ptr())) {
    x = PyFloat_AS_DOUBLE(value.ptr());
  } else if (PyLong_CheckExact(value.ptr())) {
    // Exact in double below 2^53, so that it is rounded once, to float;
    // the package rounds larger ones itself.
    x = PyLong_AsDouble(value.ptr());
    if (x == -1.0 && PyErr_Occurred()) {
      PyErr_Clear();
      return false;
    }
    if (!(std::fabs(x) < 9007199254740992.0)) return false;
  } else {
    return false;
  }
  slot = qxhost::Slot::of(static_cast<float>(x));
  return true;
}

// The plain functions' common case, checked here where it costs least:
// every array a contiguous float32 ndarray of one length, every number a
// Python float or int. `inputs` are the bar fields that the indicator
// reads, in the order high, low, close, volume, or its one series. Returns
// the result (NaN where the routine wrote nothing), (sentence, lookback)
// when the routine refused, or None when the arguments are of another
// kind, for the package to convert them first.
py::object run_plain(int index, const py::tuple& inputs,
                     const py::tuple& numbers) {
  const Entry& e = entry(index);
  const qxhost::Indicator& indicator = *e.indicator;
  const size_t arrays_taken =
      indicator.series_first
          ? 1
          : static_cast<size_t>(std::popcount(indicator.fields));
  if (indicator.reads_result || inputs.size() != arrays_taken ||
      numbers.size() + (indicator.series_first ? 1 : 0) > 4)
    return py::none();
  py::ssize_t count = -1;
  std::array<const float*, 4> arrays{};
  for (size_t k = 0; k < inputs.size() && k < arrays.size(); ++k) {
    if (!FloatArray::check_(inputs[k])) return py::none();
    const auto array = py::reinterpret_borrow<py::array>(inputs[k]);
    if (array.ndim() != 1 || (count >= 0 && array.shape(0) != count))
      return py::none();
    count = array.shape(0);
    arrays[k] = static_cast<const float*>(array.data());
  }
  if (count > INT32_MAX) return py::none();

  qxhost::Request request;
  request.count = static_cast<int32_t>(count);
  size_t slot = 0;
  std::array<float, 1> no_value{std::numeric_limits<float>::quiet_NaN()};
  if (indicator.series_first)
    request.params[slot++] =
        qxhost::Slot::of_series(count > 0 ? arrays[0] : no_value.data());
  for (const py::handle number : numbers)
    if (!plain_number(number, request.params[slot++])) return py::none();

  Columns columns{};
  const float** fields[] = {&columns.high, &columns.low, &columns.close,
                            &columns.volume};
  size_t next = 0;
  for (size_t f = 0; f < 4 && !indicator.series_first; ++f)
    if (indicator.fields & (1u << f)) *fields[f] = arrays[next++];

  FloatArray result(count);
  const qxhost::Outcome outcome =
      execute(e, request, columns, nullptr, result.mutable_data(), nullptr);
  if (outcome.refused())
    return py::make_tuple(sentence_of(e, outcome, request), outcome.lookback);
  return result;
}

int32_t lookback(int index, const py::tuple& params,
                 std::optional<int32_t> param1_start) {
  const Entry& e = entry(index);
  std::vector<FloatArray> kept;
  // A series parameter here is one value long: the query reads no bars.
  const qxhost::Request request =
      request_of(1, params, param1_start, 0.0f, 0.0f, 0, kept);
  return qxhost::ask_lookback(e.routine, request);
}

// The direct call of the host layer from C++, for the benchmark: bars made
// from the same columns, a result buffer, one run without written
// positions. Returns the seconds that `repeats` calls took together.
double time_direct_call(int index, py::ssize_t count, const MaybeArray& high,
                        const MaybeArray& low, const MaybeArray& close,
                        const MaybeArray& volume, const py::tuple& params,
                        int repeats) {
  const Entry& e = entry(index);
  std::vector<FloatArray> kept;
  qxhost::Request request =
      request_of(count, params, std::nullopt, 0.0f, 0.0f, 0, kept);
  const Columns columns = columns_of(count, high, low, close, volume);
  const auto n = static_cast<size_t>(request.count);
  py::gil_scoped_release unlocked;
  const auto begin = std::chrono::steady_clock::now();
  for (int k = 0; k < repeats; ++k) {
    const std::vector<BarRecord> bars = qxhost::make_bars(
        n, columns.high, columns.low, columns.close, columns.volume);
    request.bars = bars.data();
    const std::unique_ptr<float[]> result(new float[n]);
    qxhost::run(e.routine, *e.indicator, request, result.get(),
                qxhost::Start::kSentinel, nullptr);
  }
  const auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double>(end - begin).count();
}

// A number word as qxcalc reads it: straight into single precision.
float parse_float32(const std::string& word) {
  std::string_view text = word;
  // from_chars takes a minus sign but not a plus sign.
  if (text.size() > 1 && text[0] == '+' && text[1] != '-')
    text.remove_prefix(1);
  float value = 0.0f;
  const char* end = text.data() + text.size();
  auto [ptr, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || ptr != end || error == std::errc::invalid_argument)
    throw py::value_error("'" + word + "' is not a number");
  if (error == std::errc::result_out_of_range)
    throw py::value_error("'" + word +
                          "' is out of the single-precision range");
  return value;
}

py::list indicator_table() {
  py::list table;
  for (const Entry& e : entries()) {
    const qxhost::Indicator& indicator = *e.indicator;
    py::list parameters;
    for (const qxhost::Parameter& parameter : indicator.used())
      parameters.append(
          py::make_tuple(parameter.symbol, parameter.meaning, parameter.whole));
    py::list fields;
    for (qxhost::BarField field :
         {qxhost::kHigh, qxhost::kLow, qxhost::kClose, qxhost::kVolume})
      if (indicator.fields & field) fields.append(qxhost::field_name(field));
    py::dict row;
    row["name"] = indicator.name;
    row["title"] = indicator.title;
    row["series_first"] = indicator.series_first;
    row["reads_result"] = indicator.reads_result;
    row["fields"] = fields;
    row["parameters"] = parameters;
    row["output"] = indicator.output;
    row["lookback_slot"] =
        indicator.lookback == qxhost::LookbackRule::kFirstParameter ? 1 : 2;
    table.append(row);
  }
  return table;
}

}  // namespace

PYBIND11_MODULE(_core, m) {
  m.doc() = "The QxFunc routines through the host layer.";
  m.def("compute", &compute, py::arg("index"), py::arg("count"),
        py::arg("high"), py::arg("low"), py::arg("close"), py::arg("volume"),
        py::arg("params"), py::arg("param1_start"), py::arg("ext1"),
        py::arg("ext2"), py::arg("data_kind"), py::arg("initial"),
        py::arg("want_written"));
  m.def("run_plain", &run_plain, py::arg("index"), py::arg("inputs"),
        py::arg("numbers"));
  m.def("lookback", &lookback, py::arg("index"), py::arg("params"),
        py::arg("param1_start"));
  m.def("time_direct_call", &time_direct_call, py::arg("index"),
        py::arg("count"), py::arg("high"), py::arg("low"), py::arg("close"),
        py::arg("volume"), py::arg("params"), py::arg("repeats"));
  m.def("parse_float32", &parse_float32, py::arg("word"));
  m.def("indicator_table", &indicator_table);
  m.attr("FIRST_SENTINEL") = qxhost::kFirstSentinel;
}
