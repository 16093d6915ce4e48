// qxfunc._core: the host layer for Python. It takes columns that the
// package has already made single precision, lays out the request, runs the
// export with the GIL released and hands back the result, the written
// positions and, for a refused request, the host layer's sentence.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <vector>

#include "host/indicators.h"
#include "host/module.h"
#include "host/run.h"
#include "host/stream.h"
#include "host/version.h"
#include "host/words.h"
#include "reader/bars_csv.h"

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

qxhost::RunRequest request_of(py::ssize_t count, const py::tuple& params,
                              std::optional<int32_t> param1_start, float ext1,
                              float ext2, int32_t data_kind,
                              std::vector<FloatArray>& kept) {
  qxhost::RunRequest request;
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

// Fills result as the call starts it (a copy of `initial`, zeros for a
// routine that adds to what result holds, else the quiet NaN sentinel) and
// runs the routine over the columns as they are, with the GIL released.
qxhost::Outcome execute(const Entry& e, qxhost::RunRequest& request,
                        const Columns& columns, const float* initial,
                        float* out, uint8_t* written,
                        std::vector<int32_t>* gaps = nullptr) {
  const auto n = static_cast<size_t>(request.count);
  const bool from_zeros = !initial && e.indicator->reads_result;
  const qxhost::Start start = initial || from_zeros ? qxhost::Start::kAsGiven
                                                    : qxhost::Start::kSentinel;
  request.columns = {columns.high, columns.low, columns.close, columns.volume};
  py::gil_scoped_release unlocked;
  if (initial) std::memcpy(out, initial, n * sizeof(float));
  if (from_zeros) std::fill(out, out + n, 0.0f);
  return qxhost::run(e.routine, *e.indicator, request, out, start, written,
                     gaps);
}

py::object sentence_of(const Entry& e, const qxhost::Outcome& outcome,
                       const qxhost::RunRequest& request) {
  if (!outcome.refused()) return py::none();
  return py::str(
      qxhost::refusal_sentence(*e.indicator, outcome.verdict, request));
}

// The positions of the written range that the routine left as they were,
// or None where the indicator's rule leaves none.
py::object gaps_of(const qxhost::Outcome& outcome,
                   const std::vector<int32_t>& gaps) {
  if (!outcome.written.gaps) return py::none();
  py::array_t<int64_t> positions(static_cast<py::ssize_t>(gaps.size()));
  std::copy(gaps.begin(), gaps.end(), positions.mutable_data());
  return positions;
}

// Runs indicator `index` and returns (returned, lookback, result, written
// or None, refusal sentence or None, first written position, end of the
// written range, gaps in it or None). The mask `written` is made when
// `want_written`, the gaps listed when `want_gaps`.
py::tuple compute(int index, py::ssize_t count, const MaybeArray& high,
                  const MaybeArray& low, const MaybeArray& close,
                  const MaybeArray& volume, const py::tuple& params,
                  std::optional<int32_t> param1_start, float ext1, float ext2,
                  int32_t data_kind, const MaybeArray& initial,
                  bool want_written, bool want_gaps) {
  const Entry& e = entry(index);
  std::vector<FloatArray> kept;
  qxhost::RunRequest request =
      request_of(count, params, param1_start, ext1, ext2, data_kind, kept);
  // A routine reads a series param1 at every bar: one number behind it
  // would be read far past its end.
  if (param1_start && *param1_start >= 0 &&
      request.params[0].kind == qxhost::Slot::Kind::kNumber)
    throw py::value_error(
        "param1_start " + std::to_string(*param1_start) +
        " marks param1 as a series, but param1 is a number: give it as an "
        "array of " +
        std::to_string(count) + " values, or leave param1_start out");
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
  std::vector<int32_t> gaps;
  const qxhost::Outcome outcome =
      execute(e, request, columns, start_values, result.mutable_data(),
              written_data, want_gaps ? &gaps : nullptr);
  py::object sentence = sentence_of(e, outcome, request);
  const qxhost::Written& range = outcome.written;
  return py::make_tuple(outcome.returned, outcome.lookback, std::move(result),
                        std::move(written), std::move(sentence),
                        range.empty() ? 0 : range.first,
                        range.empty() ? 0 : range.last + 1,
                        want_gaps ? gaps_of(outcome, gaps) : py::none());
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

bool has_fraction(float x) { return std::isfinite(x) && std::trunc(x) != x; }

// Whether an array's elements lie at addresses of their own alignment, as
// the routines read them (an array unpickled from a buffer may not).
bool aligned(const py::handle& array) {
  return (py::reinterpret_borrow<py::array>(array).flags() &
          py::detail::npy_api::NPY_ARRAY_ALIGNED_) != 0;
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
    if (!FloatArray::check_(inputs[k]) || !aligned(inputs[k]))
      return py::none();
    const auto array = py::reinterpret_borrow<py::array>(inputs[k]);
    if (array.ndim() != 1 || (count >= 0 && array.shape(0) != count))
      return py::none();
    count = array.shape(0);
    arrays[k] = static_cast<const float*>(array.data());
  }
  if (count > INT32_MAX) return py::none();

  qxhost::RunRequest request;
  request.count = static_cast<int32_t>(count);
  size_t slot = 0;
  std::array<float, 1> no_value{std::numeric_limits<float>::quiet_NaN()};
  if (indicator.series_first)
    request.params[slot++] =
        qxhost::Slot::of_series(count > 0 ? arrays[0] : no_value.data());
  for (const py::handle number : numbers) {
    qxhost::Slot& value = request.params[slot];
    if (!plain_number(number, value)) return py::none();
    // A whole parameter with a fraction is for the package to warn about.
    if (indicator.parameters[slot++].whole && has_fraction(value.number))
      return py::none();
  }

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

// A column of run_groups' inputs: float32 as it stands, or float64 or
// int64 rounded to float32 on the worker threads (to nearest, as numpy's
// astype does with the same conversion instructions; a double beyond the
// float range gives an infinity, as IEEE 754 conversion does).
struct GroupColumn {
  const float* singles = nullptr;
  const double* doubles = nullptr;
  const int64_t* integers = nullptr;

  bool present() const { return singles || doubles || integers; }
  bool same_as(const GroupColumn& other) const {
    return singles == other.singles && doubles == other.doubles &&
           integers == other.integers;
  }

  const float* at(int64_t begin, size_t count,
                  std::vector<float>& buffer) const {
    if (singles) return singles + begin;
    buffer.resize(count);
    for (size_t i = 0; i < count; ++i) {
      const int64_t k = begin + static_cast<int64_t>(i);
      buffer[i] = doubles ? static_cast<float>(doubles[k])
                          : static_cast<float>(integers[k]);
    }
    return buffer.data();
  }
};

GroupColumn group_column(const py::handle& input, py::ssize_t count,
                         std::vector<py::array>& kept) {
  if (input.is_none()) return {};
  const auto array = py::reinterpret_borrow<py::array>(input);
  if (!py::isinstance<py::array>(input) || array.ndim() != 1 ||
      !(array.flags() & py::array::c_style) || !aligned(input) ||
      array.shape(0) != count)
    throw py::value_error(
        "inputs: aligned contiguous arrays of one dimension and one length");
  kept.push_back(array);
  if (py::isinstance<py::array_t<float>>(input))
    return {static_cast<const float*>(array.data()), nullptr, nullptr};
  if (py::isinstance<py::array_t<double>>(input))
    return {nullptr, static_cast<const double*>(array.data()), nullptr};
  if (py::isinstance<py::array_t<int64_t>>(input))
    return {nullptr, nullptr, static_cast<const int64_t*>(array.data())};
  throw py::type_error("inputs: float32, float64 or int64 arrays");
}

// One indicator of run_groups: its request's number slots, its series (for
// EMA and DMA) and where its values go.
struct GroupJob {
  const Entry* entry;
  qxhost::RunRequest request;
  GroupColumn series;
  float* out;
};

struct GroupRefusal {
  size_t job;
  int64_t group;
  std::string sentence;
  int32_t lookback;
};

// A job's series over a group: the group's bar column where the series is
// that very column (EMA over the closes), which is then read once.
const float* series_of(const GroupColumn& series,
                       const std::array<GroupColumn, 4>& fields,
                       const std::array<const float*, 4>& columns,
                       int64_t begin, size_t count,
                       std::vector<float>& buffer) {
  for (size_t f = 0; f < 4; ++f)
    if (fields[f].present() && fields[f].same_as(series)) return columns[f];
  return series.at(begin, count, buffer);
}

// Computes every job over group g: each indicator over the group's columns
// as a request of its own.
void run_group(const std::vector<GroupJob>& jobs,
               const std::array<GroupColumn, 4>& fields, int64_t begin,
               size_t count, int64_t group,
               std::array<std::vector<float>, 5>& buffers,
               std::vector<GroupRefusal>& refusals) {
  std::array<const float*, 4> columns{};
  for (size_t f = 0; f < 4; ++f)
    if (fields[f].present())
      columns[f] = fields[f].at(begin, count, buffers[f]);
  const std::array<float, 1> no_value{std::numeric_limits<float>::quiet_NaN()};
  for (size_t k = 0; k < jobs.size(); ++k) {
    const GroupJob& job = jobs[k];
    const qxhost::Indicator& indicator = *job.entry->indicator;
    qxhost::RunRequest request = job.request;
    request.count = static_cast<int32_t>(count);
    request.columns = {columns[0], columns[1], columns[2], columns[3]};
    if (indicator.series_first)
      request.params[0] = qxhost::Slot::of_series(
          count > 0
              ? series_of(job.series, fields, columns, begin, count, buffers[4])
              : no_value.data());
    const qxhost::Outcome outcome =
        qxhost::run(job.entry->routine, indicator, request, job.out + begin,
                    qxhost::Start::kSentinel, nullptr);
    if (outcome.refused())
      refusals.push_back(
          {k, group,
           qxhost::refusal_sentence(indicator, outcome.verdict, request),
           outcome.lookback});
  }
}

// The groups g of next .. end - 1, handed out one at a time.
struct alignas(64) Stretch {
  std::atomic<int64_t> next{0};
  int64_t end = 0;
};

// Runs indicators over many series at once. `fields` holds the bar columns
// high, low, close, volume (None where no indicator reads one) of every
// group one after another, group g taking positions starts[g] ..
// starts[g + 1] - 1; each job is (indicator, series or None, numbers, out).
// Each group is a request of its own for each indicator, as if it were
// called alone. `threads` threads share the groups, with the GIL released,
// and write each job's values into its `out` (NaN where the routine wrote
// nothing). Returns (job, group, sentence, look-back answer) for each
// refusal, in the order of the jobs and then of the groups.
py::list run_groups(const py::tuple& fields, const py::list& jobs,
                    const py::array_t<int64_t, py::array::c_style>& starts,
                    int threads) {
  const py::ssize_t groups = starts.ndim() == 1 ? starts.shape(0) - 1 : -1;
  if (groups < 0 || starts.at(0) != 0)
    throw py::value_error("starts: 0, then each group's end");
  const py::ssize_t count = static_cast<py::ssize_t>(starts.at(groups));
  const int64_t* bounds = starts.data();
  for (py::ssize_t g = 0; g < groups; ++g)
    if (bounds[g + 1] < bounds[g] || bounds[g + 1] - bounds[g] > INT32_MAX)
      throw py::value_error("starts: each group from 0 to 2^31 - 1 values");
  if (fields.size() != 4)
    throw py::value_error("fields: high, low, close and volume, or None");
  std::vector<py::array> kept;
  std::array<GroupColumn, 4> columns{};
  for (size_t f = 0; f < 4; ++f)
    columns[f] = group_column(fields[f], count, kept);

  std::vector<GroupJob> work_list;
  for (const py::handle item : jobs) {
    const auto job = py::cast<py::tuple>(item);
    if (job.size() != 4)
      throw py::value_error("jobs: (index, series, numbers, out)");
    const Entry& e = entry(py::cast<int>(job[0]));
    const qxhost::Indicator& indicator = *e.indicator;
    const auto numbers = py::cast<py::tuple>(job[2]);
    GroupJob group_job{&e, {}, group_column(job[1], count, kept), nullptr};
    if (indicator.reads_result ||
        numbers.size() + (indicator.series_first ? 1 : 0) > 4 ||
        indicator.series_first != group_job.series.present())
      throw py::value_error(std::string(indicator.name) +
                            ": not for run_groups, or the wrong inputs");
    for (unsigned f = 0; f < 4; ++f)
      if ((indicator.fields & (1u << f)) && !columns[f].present())
        throw py::value_error(std::string(indicator.name) + " reads " +
                              qxhost::field_name(qxhost::BarField(1u << f)));
    size_t slot = indicator.series_first ? 1 : 0;
    for (const py::handle number : numbers)
      if (!plain_number(number, group_job.request.params[slot++]))
        throw py::type_error("numbers: expected Python floats or ints");
    auto out = py::reinterpret_borrow<py::array>(job[3]);
    if (!py::isinstance<py::array_t<float>>(job[3]) || out.ndim() != 1 ||
        out.shape(0) != count || !(out.flags() & py::array::c_style) ||
        !aligned(out) || !out.writeable())
      throw py::value_error("out: a writable float32 array, one per value");
    kept.push_back(out);
    group_job.out = static_cast<float*>(out.mutable_data());
    work_list.push_back(group_job);
  }

  const size_t workers = static_cast<size_t>(std::clamp(threads, 1, 1024));
  std::vector<std::vector<GroupRefusal>> refusals(workers);
  std::vector<std::exception_ptr> failures(workers);
  {
    py::gil_scoped_release unlocked;
    // Each worker takes the groups of a stretch of its own in order, then
    // helps with the others' stretches. Workers far apart in the result
    // touch different pages of it first: a fresh page is zeroed once, with
    // every thread that writes to it waiting meanwhile.
    // The first group at or after bar count * k / workers.
    const auto first_at = [&](size_t k) {
      const auto n = static_cast<int64_t>(count);
      const auto parts = static_cast<int64_t>(workers);
      const auto part = static_cast<int64_t>(k);
      const int64_t bar = n / parts * part + n % parts * part / parts;
      return std::lower_bound(bounds, bounds + groups, bar) - bounds;
    };
    std::vector<Stretch> stretches(workers);
    for (size_t w = 0; w < workers; ++w) {
      stretches[w].next = first_at(w);
      stretches[w].end = w + 1 == workers ? groups : first_at(w + 1);
    }
    auto work = [&](size_t worker) {
      try {
        std::array<std::vector<float>, 5> buffers;
        for (size_t k = 0; k < workers; ++k) {
          Stretch& stretch = stretches[(worker + k) % workers];
          for (int64_t g = stretch.next.fetch_add(1); g < stretch.end;
               g = stretch.next.fetch_add(1))
            run_group(work_list, columns, bounds[g],
                      static_cast<size_t>(bounds[g + 1] - bounds[g]), g,
                      buffers, refusals[worker]);
        }
      } catch (...) {
        failures[worker] = std::current_exception();
      }
    };
    std::vector<std::thread> helpers;
    for (size_t worker = 1; worker < workers; ++worker)
      helpers.emplace_back(work, worker);
    work(0);
    for (std::thread& helper : helpers) helper.join();
  }
  for (const std::exception_ptr& failure : failures)
    if (failure) std::rethrow_exception(failure);
  std::vector<GroupRefusal> all;
  for (std::vector<GroupRefusal>& some : refusals)
    for (GroupRefusal& refusal : some) all.push_back(std::move(refusal));
  std::sort(all.begin(), all.end(),
            [](const GroupRefusal& a, const GroupRefusal& b) {
              return std::tie(a.job, a.group) < std::tie(b.job, b.group);
            });
  py::list refused;
  for (const GroupRefusal& refusal : all)
    refused.append(py::make_tuple(refusal.job, refusal.group, refusal.sentence,
                                  refusal.lookback));
  return refused;
}

// The field of a bar that `key` names, in any case: 0 to 3 for high, low,
// close and volume; -1 for anything else.
int field_named(PyObject* key) {
  if (!PyUnicode_CheckExact(key)) return -1;
  Py_ssize_t size = 0;
  const char* text = PyUnicode_AsUTF8AndSize(key, &size);
  if (text == nullptr) {
    PyErr_Clear();
    return -1;
  }
  static constexpr std::array<std::string_view, 4> kNames{"high", "low",
                                                          "close", "volume"};
  for (size_t f = 0; f < kNames.size(); ++f) {
    const std::string_view name = kNames[f];
    if (static_cast<size_t>(size) == name.size() &&
        std::equal(name.begin(), name.end(), text, [](char a, char b) {
          return a ==
                 (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b);
        }))
      return static_cast<int>(f);
  }
  return -1;
}

// call()'s common case, checked here where it costs least: `bars` None or
// a dict of high, low, close and volume (in any case, each once), `params`
// a list or tuple of at most four slots, each None, a Python float or int,
// or a series, every array a contiguous float32 ndarray and all of one
// length. Runs it as compute does with the gaps listed and no mask, and
// returns what compute returns; None when the arguments are of another
// kind, for the package to convert and check them first.
py::object call_plain(int index, const py::handle& bars,
                      const py::handle& params) {
  py::ssize_t count = -1;
  const auto plain_array = [&](PyObject* value) {
    if (Py_TYPE(value) != py::detail::npy_api::get().PyArray_Type_ ||
        !FloatArray::check_(value) || !aligned(value))
      return false;
    const auto array = py::reinterpret_borrow<py::array>(value);
    if (array.ndim() != 1 || (count >= 0 && array.shape(0) != count))
      return false;
    count = array.shape(0);
    return true;
  };
  std::array<MaybeArray, 4> fields;
  if (!bars.is_none()) {
    if (!PyDict_CheckExact(bars.ptr())) return py::none();
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    Py_ssize_t at = 0;
    while (PyDict_Next(bars.ptr(), &at, &key, &value)) {
      const int f = field_named(key);
      if (f < 0 || fields[static_cast<size_t>(f)] || !plain_array(value))
        return py::none();
      fields[static_cast<size_t>(f)] =
          py::reinterpret_borrow<FloatArray>(value);
    }
  }
  if (!PyTuple_CheckExact(params.ptr()) && !PyList_CheckExact(params.ptr()))
    return py::none();
  const auto slots =
      py::reinterpret_steal<py::tuple>(PySequence_Tuple(params.ptr()));
  if (!slots) throw py::error_already_set();
  if (slots.size() > 4) return py::none();
  for (const py::handle slot : slots) {
    qxhost::Slot number;
    if (!slot.is_none() && !plain_number(slot, number) &&
        !plain_array(slot.ptr()))
      return py::none();
  }
  if (count > INT32_MAX) return py::none();
  return compute(index, std::max<py::ssize_t>(count, 0), fields[0], fields[1],
                 fields[2], fields[3], slots, std::nullopt, 0.0f, 0.0f, 0,
                 std::nullopt, false, true);
}

// Where a column of Python objects (the symbols) changes: 0, and each k at
// which keys[k] differs from keys[k - 1]. The same object twice is equal
// without asking it, which makes a column read by pandas quick to scan:
// `threads` threads find where the objects differ, with the GIL released
// (they compare addresses and touch no object), and only those are asked.
py::array_t<int64_t> symbol_changes(const py::array& keys, int threads) {
  if (keys.dtype().kind() != 'O' || keys.ndim() != 1 ||
      !(keys.flags() & py::array::c_style) || !aligned(keys))
    throw py::type_error("keys: an aligned contiguous array of objects");
  const auto items = static_cast<PyObject* const*>(keys.data());
  const py::ssize_t count = keys.shape(0);
  const auto workers = static_cast<py::ssize_t>(std::clamp(threads, 1, 1024));
  std::vector<std::vector<py::ssize_t>> differ(static_cast<size_t>(workers));
  {
    py::gil_scoped_release unlocked;
    auto scan = [&](py::ssize_t worker) {
      const py::ssize_t begin =
          std::max<py::ssize_t>(1, count * worker / workers);
      const py::ssize_t end = count * (worker + 1) / workers;
      std::vector<py::ssize_t>& found = differ[static_cast<size_t>(worker)];
      for (py::ssize_t k = begin; k < end; ++k)
        if (items[k] != items[k - 1]) found.push_back(k);
    };
    std::vector<std::thread> helpers;
    for (py::ssize_t worker = 1; worker < workers; ++worker)
      helpers.emplace_back(scan, worker);
    scan(0);
    for (std::thread& helper : helpers) helper.join();
  }
  std::vector<int64_t> firsts;
  if (count > 0) firsts.push_back(0);
  for (const std::vector<py::ssize_t>& found : differ)
    for (const py::ssize_t k : found) {
      const int equal = PyObject_RichCompareBool(items[k], items[k - 1], Py_EQ);
      if (equal < 0) throw py::error_already_set();
      if (!equal) firsts.push_back(k);
    }
  py::array_t<int64_t> result(static_cast<py::ssize_t>(firsts.size()));
  std::copy(firsts.begin(), firsts.end(), result.mutable_data());
  return result;
}

int32_t lookback(int index, const py::tuple& params,
                 std::optional<int32_t> param1_start) {
  const Entry& e = entry(index);
  std::vector<FloatArray> kept;
  // A series parameter here is one value long: the query reads no bars.
  const qxhost::RunRequest request =
      request_of(1, params, param1_start, 0.0f, 0.0f, 0, kept);
  return qxhost::ask_lookback(e.routine, request);
}

// The positions that an accepted request writes over `count` bars (None:
// any number of bars), by the indicator's rule: (begin, end), or None when
// it writes none. Over any number of bars, end is None when the range runs
// to the last bar, else minus the positions left unwritten at the end.
py::object written_range(int index, const py::tuple& params, int32_t data_kind,
                         std::optional<int64_t> count) {
  const Entry& e = entry(index);
  std::vector<FloatArray> kept;
  qxhost::RunRequest request =
      request_of(1, params, std::nullopt, 0.0f, 0.0f, data_kind, kept);
  const qxhost::WrittenRange range =
      qxhost::written_range(*e.indicator, request);
  if (count) {
    const qxhost::WrittenRange::Span span = range.over(*count);
    if (span.begin >= span.end) return py::none();
    return py::make_tuple(span.begin, span.end);
  }
  switch (range.kind) {
    case qxhost::WrittenRange::Kind::kFrom:
      return py::make_tuple(range.first, range.tail ? py::cast(-range.tail)
                                                    : py::object(py::none()));
    case qxhost::WrittenRange::Kind::kLastOnly:
      return py::make_tuple(-1, py::none());
    case qxhost::WrittenRange::Kind::kNone:
      break;
  }
  return py::none();
}

// The export itself over the same bars as the host's records, laid out
// once before the clock starts, for the benchmark to set each front end
// beside: the seconds that `repeats` calls took together.
double time_routine(int index, py::ssize_t count, const MaybeArray& high,
                    const MaybeArray& low, const MaybeArray& close,
                    const MaybeArray& volume, const py::tuple& params,
                    int repeats) {
  const Entry& e = entry(index);
  std::vector<FloatArray> kept;
  const qxhost::RunRequest request =
      request_of(count, params, std::nullopt, 0.0f, 0.0f, 0, kept);
  const Columns columns = columns_of(count, high, low, close, volume);
  const auto n = static_cast<size_t>(request.count);
  const std::vector<BarRecord> bars = qxhost::make_bars(
      n, columns.high, columns.low, columns.close, columns.volume);
  std::vector<float> result(n, std::numeric_limits<float>::quiet_NaN());
  const ExtRecord ext{};
  CalcRequest r{};
  r.barCount = request.count;
  r.bars = bars.data();
  r.extData = &ext;
  r.result = result.data();
  const float** slots[] = {&r.param1, &r.param2, &r.param3, &r.param4};
  for (size_t k = 0; k < 4; ++k) {
    const qxhost::Slot& slot = request.params[k];
    if (slot.kind == qxhost::Slot::Kind::kNumber) *slots[k] = &slot.number;
    if (slot.kind == qxhost::Slot::Kind::kSeries) *slots[k] = slot.series;
  }
  r.param1Start =
      request.params[0].kind == qxhost::Slot::Kind::kSeries ? 0 : -1;
  py::gil_scoped_release unlocked;
  const auto begin = std::chrono::steady_clock::now();
  for (int k = 0; k < repeats; ++k) e.routine.compute(&r);
  const auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double>(end - begin).count();
}

// A number word as qxcalc reads it: straight into single precision. Null,
// or why it is not one.
const char* read_number_word(std::string_view text, float& value) {
  // from_chars takes a minus sign but not a plus sign.
  if (text.size() > 1 && text[0] == '+' && text[1] != '-')
    text.remove_prefix(1);
  const char* end = text.data() + text.size();
  auto [ptr, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || ptr != end || error == std::errc::invalid_argument)
    return "not a number";
  if (error == std::errc::result_out_of_range)
    return "out of the single-precision range";
  return nullptr;
}

float parse_float32(const std::string& word) {
  float value = 0.0f;
  if (const char* why = read_number_word(word, value))
    throw py::value_error("'" + word + "' is " + why);
  return value;
}

py::dict job_dict(const qxhost::Job& job) {
  py::dict row;
  row["name"] = job.indicator->name;
  row["words"] = job.label;
  // The label every front end heads the output with; an unnamed series is
  // the close, as the functions take it.
  qxhost::Job titled = job;
  if (titled.indicator->series_first && titled.series_column.empty())
    titled.series_column = "close";
  row["title"] = titled.title();
  row["numbers"] = job.numbers;
  row["series_column"] = job.series_column.empty()
                             ? py::object(py::none())
                             : py::object(py::str(job.series_column));
  row["ext"] = py::make_tuple(job.ext_value1, job.ext_value2);
  row["data_kind"] = job.data_kind;
  return row;
}

// qxcalc's words ("MTM 10", "EMA --series close 12"), already split, as one
// dict per indicator: its name, the words that asked for it, its label, its
// numbers, series column (None where unnamed: the close), ext and data kind.
py::list parse_words(const std::vector<std::string>& words) {
  const std::vector<std::string_view> views(words.begin(), words.end());
  const qxhost::ParsedWords parsed =
      qxhost::parse_words(views, read_number_word, "indicator", false);
  if (!parsed.error.empty()) throw py::value_error(parsed.error);
  py::list jobs;
  for (const qxhost::Job& job : parsed.jobs) jobs.append(job_dict(job));
  return jobs;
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
    row["written"] = indicator.written;
    row["lookback_slot"] =
        indicator.lookback == qxhost::LookbackRule::kFirstParameter ? 1 : 2;
    table.append(row);
  }
  return table;
}

// A live stream for Python: push and update take the four bar fields as
// floats already rounded to single precision.
struct LiveStream {
  qxhost::Stream stream;
};

qxhost::StreamRequest stream_request(int index,
                                     const std::vector<float>& numbers,
                                     std::optional<int32_t> param1_start,
                                     float ext1, float ext2,
                                     int32_t data_kind) {
  qxhost::StreamRequest r;
  r.indicator = entry(index).indicator;
  for (size_t k = 0; k < numbers.size() && k < 4; ++k)
    r.numbers[k] = numbers[k];
  r.param1_start = param1_start;
  r.ext_value1 = ext1;
  r.ext_value2 = ext2;
  r.data_kind = data_kind;
  return r;
}

// (stream, None, lookback), or (None, the refusal's sentence, lookback).
py::tuple make_stream(int index, const std::vector<float>& numbers,
                      std::optional<int32_t> param1_start, float ext1,
                      float ext2, int32_t data_kind) {
  const qxhost::StreamRequest r =
      stream_request(index, numbers, param1_start, ext1, ext2, data_kind);
  std::string error;
  std::optional<qxhost::Stream> made = qxhost::Stream::make(r, error);
  const int32_t lookback = qxhost::ask_lookback(
      entry(index).routine, qxhost::batch_request(r, nullptr, 0, nullptr));
  if (!made) return py::make_tuple(py::none(), error, lookback);
  return py::make_tuple(LiveStream{std::move(*made)}, py::none(), lookback);
}

FloatArray float_copy(const float* data, size_t count) {
  FloatArray out(static_cast<py::ssize_t>(count));
  if (count) std::memcpy(out.mutable_data(), data, count * sizeof(float));
  return out;
}

// (first, last, values of first .. last) of a call's change.
py::tuple change_of(const qxhost::Stream& s, const qxhost::StreamChange& c) {
  if (c.empty()) return py::make_tuple(s.size(), s.size() - 1, FloatArray(0));
  return py::make_tuple(c.first, c.last,
                        float_copy(s.values().data() + c.first,
                                   static_cast<size_t>(c.last - c.first + 1)));
}

BarRecord bar_of(float high, float low, float close, float volume) {
  BarRecord bar{};
  bar.high = high;
  bar.low = low;
  bar.close = close;
  bar.volume = volume;
  return bar;
}

void bind_stream(py::module_& m) {
  py::class_<LiveStream>(m, "Stream")
      .def("push",
           [](LiveStream& l, float high, float low, float close, float volume) {
             return change_of(l.stream,
                              l.stream.push(bar_of(high, low, close, volume)));
           })
      .def("update",
           [](LiveStream& l, float high, float low, float close, float volume) {
             return change_of(
                 l.stream, l.stream.update(bar_of(high, low, close, volume)));
           })
      .def("values",
           [](const LiveStream& l) {
             return float_copy(l.stream.values().data(),
                               l.stream.values().size());
           })
      .def("written",
           [](const LiveStream& l) {
             py::array_t<bool> mask(static_cast<py::ssize_t>(l.stream.size()));
             for (size_t i = 0; i < l.stream.written().size(); ++i)
               mask.mutable_data()[i] = l.stream.written()[i] != 0;
             return mask;
           })
      .def_property_readonly(
          "size", [](const LiveStream& l) { return l.stream.size(); })
      .def_property_readonly(
          "returned", [](const LiveStream& l) { return l.stream.returned(); })
      .def_property_readonly(
          "lookback", [](const LiveStream& l) { return l.stream.lookback(); })
      .def("save", [](const LiveStream& l) {
        const std::vector<uint8_t> bytes = l.stream.save();
        return py::bytes(reinterpret_cast<const char*>(bytes.data()),
                         bytes.size());
      });
  m.def("make_stream", &make_stream, py::arg("index"), py::arg("numbers"),
        py::arg("param1_start"), py::arg("ext1"), py::arg("ext2"),
        py::arg("data_kind"));
  // The stream that `saved` holds, refused unless it is of the request
  // given (ValueError saying why).
  m.def("restore_stream", [](const py::bytes& saved, int index,
                             const std::vector<float>& numbers,
                             std::optional<int32_t> param1_start, float ext1,
                             float ext2, int32_t data_kind) {
    const std::string_view view = saved;
    const qxhost::StreamRequest expected =
        stream_request(index, numbers, param1_start, ext1, ext2, data_kind);
    std::string error;
    std::optional<qxhost::Stream> restored = qxhost::Stream::restore(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(view.data()),
                                 view.size()),
        error, &expected);
    if (!restored) throw py::value_error(error);
    return LiveStream{std::move(*restored)};
  });
}

// The reader's options as qxfunc.read_csv's keyword arguments name them.
qxreader::OptionNames python_option_names() {
  qxreader::OptionNames names;
  names.newest_first = "newest_first=True";
  names.map = "map={'ROLE': 'COLUMN'}";
  names.date_format = "date_format='FORM'";
  names.missing_error = "missing='error'";
  names.thousands = "thousands=','";
  return names;
}

std::vector<qxreader::ColumnChoice> column_choices(
    const std::vector<std::pair<std::string, std::string>>& choices) {
  std::vector<qxreader::ColumnChoice> out;
  for (const auto& [role, column] : choices) out.push_back({role, column});
  return out;
}

qxreader::Missing missing_policy(const std::string& missing) {
  if (missing == "nan") return qxreader::Missing::kNaN;
  if (missing == "previous") return qxreader::Missing::kPrevious;
  if (missing == "drop") return qxreader::Missing::kDrop;
  if (missing == "error") return qxreader::Missing::kError;
  throw py::value_error("missing='" + missing +
                        "': needs 'nan', 'previous', 'drop' or 'error'");
}

py::array_t<float> float_array(const std::vector<float>& values) {
  py::array_t<float> out(static_cast<py::ssize_t>(values.size()));
  if (!values.empty())
    std::memcpy(out.mutable_data(), values.data(),
                values.size() * sizeof(float));
  return out;
}

// A file of bars read as qxcalc reads it: {"columns": [(role, float32
// array)], "series": [float32 array], "dates": [str], "date_header": str,
// "instants": int64 milliseconds or None, "zone": str, "warnings": [str]}.
// A refusal raises ValueError with the reader's message.
py::dict read_csv(
    const std::string& path, bool newest_first,
    const std::optional<std::string>& date_format, const std::string& missing,
    const std::vector<std::pair<std::string, std::string>>& choices,
    bool decimal_comma, bool thousands,
    const std::vector<std::string>& series) {
  qxreader::ColumnsWanted wanted;
  wanted.names = python_option_names();
  wanted.newest_first = newest_first;
  wanted.missing = missing_policy(missing);
  wanted.choices = column_choices(choices);
  wanted.decimal_comma = decimal_comma;
  wanted.thousands = thousands;
  wanted.every_role = true;
  if (date_format) {
    wanted.date_form = qxreader::named_date_form(*date_format);
    if (!wanted.date_form)
      throw py::value_error(
          "date_format='" + *date_format +
          "': needs the order of the year, month and day, such as "
          "'%d/%m/%Y', '%m/%d/%Y', '%Y-%m-%d', '%d-%b-%Y' or '%b %d, %Y'");
  }
  for (const std::string& column : series)
    wanted.series.push_back({0, column, "series="});
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file)
    throw py::value_error(path + ": cannot open: " + std::strerror(errno));
  qxreader::ReadResult read;
  {
    py::gil_scoped_release release;
    read = qxreader::read_bars(file, path, wanted);
    std::fclose(file);
  }
  if (read.error) throw py::value_error(read.error->message());
  const qxreader::Bars& bars = read.bars;
  py::list columns;
  if (!bars.open.empty())
    columns.append(py::make_tuple("open", float_array(bars.open)));
  for (qxhost::BarField field :
       {qxhost::kHigh, qxhost::kLow, qxhost::kClose, qxhost::kVolume}) {
    if (!(bars.fields_read & field)) continue;
    std::vector<float> values(bars.records.size());
    for (size_t i = 0; i < values.size(); ++i) {
      const BarRecord& bar = bars.records[i];
      values[i] = field == qxhost::kHigh    ? bar.high
                  : field == qxhost::kLow   ? bar.low
                  : field == qxhost::kClose ? bar.close
                                            : bar.volume;
    }
    columns.append(
        py::make_tuple(qxhost::field_name(field), float_array(values)));
  }
  py::list series_out;
  for (const std::vector<float>& values : bars.series)
    series_out.append(float_array(values));
  py::list dates;
  if (!bars.date_header.empty())
    for (size_t i = 0; i < bars.records.size(); ++i)
      dates.append(py::str(std::string(bars.date(i))));
  py::list warnings;
  const std::string missing_warning = missing_values_warning(bars, path);
  if (!missing_warning.empty()) warnings.append(missing_warning);
  for (const std::string& line : bars.warnings) warnings.append(line);
  py::dict out;
  out["columns"] = columns;
  out["series"] = series_out;
  out["dates"] = dates;
  out["date_header"] = bars.date_header;
  out["time_only"] = bars.date_form == qxreader::DateForm::kTimeOnly;
  if (bars.instants.empty()) {
    out["instants"] = py::none();
  } else {
    py::array_t<int64_t> instants(
        static_cast<py::ssize_t>(bars.instants.size()));
    std::memcpy(instants.mutable_data(), bars.instants.data(),
                bars.instants.size() * sizeof(int64_t));
    out["instants"] = instants;
  }
  out["zone"] = bars.zone;
  out["warnings"] = warnings;
  out["close_missing_line"] = bars.close_missing_line;
  return out;
}

// The column that plays each role among `names`, as the reader finds it:
// {"date": 0, "close": 4, ...} for the roles found. Two columns for one
// role, or a chosen column not there, raise ValueError.
py::dict find_roles(
    const std::vector<std::string>& names,
    const std::vector<std::pair<std::string, std::string>>& choices,
    const std::vector<std::string>& only) {
  const qxreader::RolesResult found = qxreader::find_roles(
      names, column_choices(choices), python_option_names(), only);
  if (found.error) throw py::value_error(found.error->located_text());
  const qxreader::Roles& r = found.roles;
  py::dict out;
  const std::pair<const char*, const std::optional<size_t>*> roles[] = {
      {"date", &r.date},    {"time", &r.time}, {"open", &r.open},
      {"high", &r.high},    {"low", &r.low},   {"close", &r.close},
      {"volume", &r.volume}};
  for (const auto& [role, column] : roles)
    if (*column) out[role] = **column;
  return out;
}

}  // namespace

PYBIND11_MODULE(_core, m) {
  m.doc() = "The QxFunc routines through the host layer.";
  m.def("compute", &compute, py::arg("index"), py::arg("count"),
        py::arg("high"), py::arg("low"), py::arg("close"), py::arg("volume"),
        py::arg("params"), py::arg("param1_start"), py::arg("ext1"),
        py::arg("ext2"), py::arg("data_kind"), py::arg("initial"),
        py::arg("want_written"), py::arg("want_gaps") = false);
  m.def("call_plain", &call_plain, py::arg("index"), py::arg("bars"),
        py::arg("params"));
  m.def("run_plain", &run_plain, py::arg("index"), py::arg("inputs"),
        py::arg("numbers"));
  m.def("run_groups", &run_groups, py::arg("fields"), py::arg("jobs"),
        py::arg("starts"), py::arg("threads"));
  m.def("symbol_changes", &symbol_changes, py::arg("keys"), py::arg("threads"));
  m.def("lookback", &lookback, py::arg("index"), py::arg("params"),
        py::arg("param1_start"));
  m.def("time_routine", &time_routine, py::arg("index"), py::arg("count"),
        py::arg("high"), py::arg("low"), py::arg("close"), py::arg("volume"),
        py::arg("params"), py::arg("repeats"));
  m.def("written_range", &written_range, py::arg("index"), py::arg("params"),
        py::arg("data_kind"), py::arg("count"));
  m.def("parse_float32", &parse_float32, py::arg("word"));
  m.def("indicator_table", &indicator_table);
  bind_stream(m);
  m.def("read_csv", &read_csv, py::arg("path"), py::arg("newest_first"),
        py::arg("date_format"), py::arg("missing"), py::arg("choices"),
        py::arg("decimal_comma"), py::arg("thousands"), py::arg("series"));
  m.def("find_roles", &find_roles, py::arg("names"), py::arg("choices"),
        py::arg("only") = std::vector<std::string>{});
  m.def("parse_words", &parse_words, py::arg("words"));
  m.attr("FIRST_SENTINEL") = qxhost::kFirstSentinel;
  m.attr("VERSION") = qxhost::version();
}
