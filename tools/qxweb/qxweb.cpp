// The module and the host layer as the web page reaches them: C functions
// over plain memory, called from JavaScript (web/src/qxfunc.js). Every
// object the page holds comes from a function here and goes back to its
// release function; nothing is kept between calls.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "host/indicators.h"
#include "host/run.h"
#include "host/stream.h"
#include "reader/bars_csv.h"

namespace {

// A text handed to JavaScript: released with qxweb_release_text.
char* give_text(const std::string& text) {
  char* copy = new (std::nothrow) char[text.size() + 1];
  if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

void append_json_string(std::string& out, const char* text) {
  out += '"';
  for (const char* c = text; *c; ++c) {
    if (*c == '"' || *c == '\\') out += '\\';
    out += *c;
  }
  out += '"';
}

// ,"key": before a member (no comma after an opening bracket).
void append_key(std::string& out, const char* key) {
  if (out.back() != '{' && out.back() != '[') out += ',';
  append_json_string(out, key);
  out += ':';
}
void append_member(std::string& out, const char* key, const char* text) {
  append_key(out, key);
  append_json_string(out, text);
}
void append_member(std::string& out, const char* key, bool value) {
  append_key(out, key);
  out += value ? "true" : "false";
}

// What was read from a CSV text: the bars, the open column when there was
// one, the dates, or the reader's message; `note` says why a column the
// chart would show was left out.
struct Table {
  std::string error;
  std::string note;
  qxreader::Bars bars;
  bool has_open = false;
  std::vector<float> high, low, close, volume;
};

// The reader reads only the columns that are asked for, and each one asked
// for must be there. The chart shows every column the file has, so it asks
// for all of them and the open (as a further series) first; then, where
// that fails, only for the open and the columns the indicators read; then
// only for those. The last attempt's message is the reader's verdict.
void read_table(Table& table, std::string_view text, const std::string& name,
                const char* const (&needed_by)[4], bool newest_first) {
  const qxhost::BarField fields[4] = {qxhost::kHigh, qxhost::kLow,
                                      qxhost::kClose, qxhost::kVolume};
  qxreader::ColumnsWanted needed;
  needed.newest_first = newest_first;
  qxreader::ColumnsWanted everything = needed;
  for (int k = 0; k < 4; ++k) {
    if (needed_by[k]) needed.fields.push_back({fields[k], "", needed_by[k]});
    everything.fields.push_back(
        {fields[k], "", needed_by[k] ? needed_by[k] : "the chart"});
  }
  const qxreader::Need open{0, "open", "the candles"};
  everything.series.push_back(open);
  qxreader::ColumnsWanted needed_and_open = needed;
  needed_and_open.series.push_back(open);
  const qxreader::ColumnsWanted* attempts[] = {&everything, &needed_and_open,
                                               &needed};
  for (const qxreader::ColumnsWanted* wanted : attempts) {
    qxreader::ReadResult read = qxreader::read_bars(text, name, *wanted);
    if (!read.error) {
      table.bars = std::move(read.bars);
      table.has_open = !wanted->series.empty();
      table.error.clear();
      break;
    }
    const std::string message = read.error->message();
    if (table.note.empty()) table.note = message;
    table.error = message;
  }
  if (!table.error.empty()) {
    table.note.clear();
    return;
  }
  const size_t count = table.bars.records.size();
  for (auto* column : {&table.high, &table.low, &table.close, &table.volume})
    column->resize(count);
  for (size_t i = 0; i < count; ++i) {
    const BarRecord& bar = table.bars.records[i];
    table.high[i] = bar.high;
    table.low[i] = bar.low;
    table.close[i] = bar.close;
    table.volume[i] = bar.volume;
  }
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void qxweb_release_text(char* text) { delete[] text; }

// The eleven indicators as JSON: the host layer's table.
EMSCRIPTEN_KEEPALIVE char* qxweb_indicators_json() {
  std::string out = "[";
  for (const qxhost::Indicator& indicator : qxhost::indicators()) {
    if (out.back() != '[') out += ',';
    out += '{';
    append_member(out, "name", indicator.name);
    append_member(out, "title", indicator.title);
    append_member(out, "output", indicator.output);
    append_member(out, "seriesFirst", indicator.series_first);
    append_member(out, "readsResult", indicator.reads_result);
    append_key(out, "fields");
    out += '[';
    for (qxhost::BarField field :
         {qxhost::kHigh, qxhost::kLow, qxhost::kClose, qxhost::kVolume}) {
      if (!(indicator.fields & field)) continue;
      if (out.back() != '[') out += ',';
      append_json_string(out, qxhost::field_name(field));
    }
    out += ']';
    append_key(out, "parameters");
    out += '[';
    for (const qxhost::Parameter& p : indicator.used()) {
      if (out.back() != '[') out += ',';
      out += '{';
      append_member(out, "symbol", p.symbol);
      append_member(out, "meaning", p.meaning);
      append_member(out, "whole", p.whole);
      out += '}';
    }
    out += "]}";
  }
  out += ']';
  return give_text(out);
}

// Reads CSV text (`length` bytes) by qxcalc's rules. The high, low, close
// and volume columns must be present where `*_by` names what reads them
// (for the message), and may be missing where it is null. Never null
// unless memory runs out; qxweb_table_error says whether it failed. With
// `newest_first` the rows run from the newest bar to the oldest.
EMSCRIPTEN_KEEPALIVE Table* qxweb_read_csv(
    const char* text, size_t length, const char* name, const char* high_by,
    const char* low_by, const char* close_by, const char* volume_by,
    int newest_first) {
  Table* table = new (std::nothrow) Table;
  if (!table) return nullptr;
  const char* const needed_by[4] = {high_by, low_by, close_by, volume_by};
  try {
    read_table(*table, std::string_view(text, length), name, needed_by,
               newest_first != 0);
  } catch (const std::bad_alloc&) {
    table->error = std::string(name) + ": out of memory";
  }
  return table;
}

EMSCRIPTEN_KEEPALIVE void qxweb_release_table(Table* table) { delete table; }
EMSCRIPTEN_KEEPALIVE const char* qxweb_table_error(const Table* table) {
  return table->error.c_str();
}
// Why a column the chart would show was not read, or "".
EMSCRIPTEN_KEEPALIVE const char* qxweb_table_note(const Table* table) {
  return table->note.c_str();
}
EMSCRIPTEN_KEEPALIVE int32_t qxweb_table_count(const Table* table) {
  return static_cast<int32_t>(table->bars.records.size());
}
// 0 high, 1 low, 2 close, 3 volume, 4 open (null when the file has none).
EMSCRIPTEN_KEEPALIVE const float* qxweb_table_column(const Table* table,
                                                     int column) {
  switch (column) {
    case 0:
      return table->high.data();
    case 1:
      return table->low.data();
    case 2:
      return table->close.data();
    case 3:
      return table->volume.data();
    default:
      return table->has_open ? table->bars.series[0].data() : nullptr;
  }
}
// The dates run together, and where each one ends.
EMSCRIPTEN_KEEPALIVE const char* qxweb_table_date_header(const Table* table) {
  return table->bars.date_header.c_str();
}
EMSCRIPTEN_KEEPALIVE const char* qxweb_table_date_text(const Table* table) {
  return table->bars.date_text.data();
}
EMSCRIPTEN_KEEPALIVE size_t qxweb_table_date_text_size(const Table* table) {
  return table->bars.date_text.size();
}
EMSCRIPTEN_KEEPALIVE const size_t* qxweb_table_date_ends(const Table* table) {
  return table->bars.date_end.data();
}

// Bar records from columns of `count` floats (a null column leaves that
// field 0), for any number of calls; released with qxweb_release_bars.
struct BarTable {
  std::vector<BarRecord> records;
};

EMSCRIPTEN_KEEPALIVE BarTable* qxweb_make_bars(int32_t count, const float* high,
                                               const float* low,
                                               const float* close,
                                               const float* volume) {
  try {
    return new BarTable{
        qxhost::make_bars(count > 0 ? count : 0, high, low, close, volume)};
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
EMSCRIPTEN_KEEPALIVE void qxweb_release_bars(BarTable* bars) { delete bars; }

// One call of indicator `name` over `count` bars. Slot k (0 .. 3) is
// absent (kind 0), the number numbers[k] (kind 1) or the series `series`
// (kind 2, slot 0 only). `result` and `written` hold `count` entries; the
// routine's return value and look-back answer go to outcome[0] and [1].
// Returns null when the routine accepted the request, else its refusal
// sentence (released with qxweb_release_text).
EMSCRIPTEN_KEEPALIVE char* qxweb_compute(const char* name, const BarTable* bars,
                                         int32_t count, const int32_t* kinds,
                                         const float* numbers,
                                         const float* series, float ext_value1,
                                         float ext_value2, int32_t data_kind,
                                         float* result, uint8_t* written,
                                         int32_t* outcome) {
  const qxhost::Indicator* indicator = qxhost::find_indicator(name);
  std::string error;
  const qxhost::Routine routine =
      indicator ? qxhost::find_routine(indicator->name, error)
                : qxhost::Routine{};
  if (!indicator || !error.empty())
    return give_text(std::string(name) + ": no such indicator; the names are " +
                     qxhost::indicator_names());
  qxhost::Request request;
  request.bars = bars->records.data();
  request.count = count;
  request.ext_value1 = ext_value1;
  request.ext_value2 = ext_value2;
  request.data_kind = data_kind;
  for (int k = 0; k < 4; ++k) {
    if (kinds[k] == 1) request.params[k] = qxhost::Slot::of(numbers[k]);
    if (kinds[k] == 2) request.params[k] = qxhost::Slot::of_series(series);
  }
  // DDEXG adds to what result holds: it starts from zeros.
  if (indicator->reads_result) std::fill(result, result + count, 0.0f);
  const qxhost::Start start = indicator->reads_result
                                  ? qxhost::Start::kAsGiven
                                  : qxhost::Start::kSentinel;
  const qxhost::Outcome call =
      qxhost::run(routine, *indicator, request, result, start, written);
  outcome[0] = call.returned;
  outcome[1] = call.lookback;
  if (call.refused())
    return give_text(
        qxhost::refusal_sentence(*indicator, call.verdict, request));
  return nullptr;
}

// A live stream of indicator `name` (numbers[k] in slot k; for EMA and DMA
// slot 0 is the series, the close of each bar pushed), or null with the
// refusal's sentence in *error (released with qxweb_release_text).
EMSCRIPTEN_KEEPALIVE qxhost::Stream* qxweb_stream_make(
    const char* name, const float* numbers, float ext_value1, float ext_value2,
    int32_t data_kind, char** error) {
  *error = nullptr;
  try {
    qxhost::StreamRequest request;
    request.indicator = qxhost::find_indicator(name);
    if (!request.indicator) {
      *error =
          give_text(std::string(name) + ": no such indicator; the names are " +
                    qxhost::indicator_names());
      return nullptr;
    }
    for (int k = 0; k < 4; ++k) request.numbers[k] = numbers[k];
    request.ext_value1 = ext_value1;
    request.ext_value2 = ext_value2;
    request.data_kind = data_kind;
    std::string refusal;
    std::optional<qxhost::Stream> made = qxhost::Stream::make(request, refusal);
    if (!made) {
      *error = give_text(refusal);
      return nullptr;
    }
    return new qxhost::Stream(std::move(*made));
  } catch (const std::bad_alloc&) {
    *error = give_text(std::string(name) + ": out of memory");
    return nullptr;
  }
}
EMSCRIPTEN_KEEPALIVE void qxweb_stream_release(qxhost::Stream* stream) {
  delete stream;
}

// Appends a closed bar (push 1) or replaces the forming one (push 0); the
// positions that changed go to change[0] .. change[1] (empty when
// change[0] > change[1]). Returns 0, or -1 when out of memory.
EMSCRIPTEN_KEEPALIVE int32_t qxweb_stream_feed(qxhost::Stream* stream,
                                               int32_t push, float high,
                                               float low, float close,
                                               float volume, double* change) {
  try {
    BarRecord bar{};
    bar.high = high;
    bar.low = low;
    bar.close = close;
    bar.volume = volume;
    const qxhost::StreamChange c =
        push ? stream->push(bar) : stream->update(bar);
    change[0] = static_cast<double>(c.first);
    change[1] = static_cast<double>(c.last);
    return 0;
  } catch (const std::bad_alloc&) {
    return -1;
  }
}
EMSCRIPTEN_KEEPALIVE const float* qxweb_stream_values(
    const qxhost::Stream* stream) {
  return stream->values().data();
}
EMSCRIPTEN_KEEPALIVE const uint8_t* qxweb_stream_written(
    const qxhost::Stream* stream) {
  return stream->written().data();
}
EMSCRIPTEN_KEEPALIVE int32_t qxweb_stream_size(const qxhost::Stream* stream) {
  return static_cast<int32_t>(stream->size());
}
EMSCRIPTEN_KEEPALIVE int32_t
qxweb_stream_returned(const qxhost::Stream* stream) {
  return stream->returned();
}
EMSCRIPTEN_KEEPALIVE int32_t
qxweb_stream_lookback(const qxhost::Stream* stream) {
  return stream->lookback();
}

}  // extern "C"
