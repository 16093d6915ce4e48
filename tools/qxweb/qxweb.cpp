// The module and the host layer as the web page reaches them: C functions
// over plain memory, called from JavaScript (web/src/qxfunc.js). Every
// object the page holds comes from a function here and goes back to its
// release function; nothing is kept between calls.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "host/float_text.h"
#include "host/indicators.h"
#include "host/run.h"
#include "host/stream.h"
#include "host/version.h"
#include "host/words.h"
#include "reader/bars_csv.h"
#include "reader/dates.h"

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
  unsigned read = 0;  // the BarFields read from the file
  std::vector<float> high, low, close, volume;
  // Each bar's date and time as the file wrote it, in seconds from
  // 1970-01-01 00:00 of the file's own clock (NaN where the dates could not
  // be read in one form), the zone that clock keeps ("" where the file gave
  // none) and whether any bar has a time of day.
  std::vector<double> times;
  std::string zone;
  bool has_time = false;
  // The reader's warnings, one a line ("" for none).
  std::string warnings;
};

// "UTC", "UTC+01:00", "UTC-05:30": the zone of an offset east of UTC.
std::string zone_name(int64_t offset_nanos) {
  if (offset_nanos == 0) return "UTC";
  const int64_t minutes =
      (offset_nanos < 0 ? -offset_nanos : offset_nanos) / 60000000000;
  char text[16];
  std::snprintf(text, sizeof text, "UTC%c%02d:%02d",
                offset_nanos < 0 ? '-' : '+', static_cast<int>(minutes / 60),
                static_cast<int>(minutes % 60));
  return text;
}

// Whether a date field ends in an offset from UTC ("Z", "+01:00", "-0500").
bool gives_offset(std::string_view date) {
  if (date.empty()) return false;
  if (date.back() == 'Z' || date.back() == 'z') return true;
  const size_t sign = date.find_last_of("+-");
  return sign != std::string_view::npos && sign > 0 &&
         date.find(':') != std::string_view::npos && date.find(':') < sign;
}

// The clock of every bar, in the first form that reads every date: the
// day and time as written (a count since 1970 is a time in UTC), and the
// file's zone where its dates give one.
void read_times(Table& table) {
  const qxreader::Bars& bars = table.bars;
  const size_t count = bars.records.size();
  table.times.assign(count, std::numeric_limits<double>::quiet_NaN());
  if (bars.date_header.empty() || count == 0) return;
  qxreader::DateForm forms[2];
  int n = 0;
  if (bars.date_form)
    forms[n++] = *bars.date_form;
  else
    n = qxreader::date_forms(bars.date(0), forms);
  for (int k = 0; k < n; ++k) {
    bool read_all = true;
    bool has_time = false;
    std::optional<int64_t> offset;
    bool offsets_vary = false;
    for (size_t i = 0; i < count && read_all; ++i) {
      const std::optional<qxreader::DateKey> key =
          qxreader::date_key(forms[k], bars.date(i), "");
      if (!key) {
        read_all = false;
        break;
      }
      double seconds = 0;
      if (forms[k] == qxreader::DateForm::kCount) {
        // Whole seconds, or milliseconds past 10^11 seconds.
        seconds = key->day >= 100000000000
                      ? static_cast<double>(key->day) / 1000
                      : static_cast<double>(key->day);
        has_time = has_time || std::fmod(seconds, 86400) != 0;
      } else {
        const int64_t day =
            forms[k] == qxreader::DateForm::kTimeOnly
                ? 0
                : qxreader::days_from_civil(
                      key->day / 10000, key->day / 100 % 100, key->day % 100);
        seconds = static_cast<double>(day) * 86400 +
                  static_cast<double>(key->nanos) / 1e9;
        has_time = has_time || key->nanos != 0 ||
                   forms[k] == qxreader::DateForm::kTimeOnly;
        if (gives_offset(bars.date(i))) {
          if (offset && *offset != key->offset_nanos) offsets_vary = true;
          offset = key->offset_nanos;
        }
      }
      table.times[i] = seconds;
    }
    if (!read_all) continue;
    table.has_time = has_time;
    if (forms[k] == qxreader::DateForm::kCount)
      table.zone = "UTC";
    else if (offsets_vary)
      table.zone = "the file's offsets from UTC";
    else if (offset)
      table.zone = zone_name(*offset);
    return;
  }
  std::fill(table.times.begin(), table.times.end(),
            std::numeric_limits<double>::quiet_NaN());
}

// Reads every column the chart shows that the file has; those the
// indicators read (`needed_by` names what reads each) must be there.
// `source` is the text, or a file to read it from.
template <class Source>
void read_table(Table& table, Source source, const std::string& name,
                const char* const (&needed_by)[4],
                const qxreader::ColumnsWanted& options) {
  const qxhost::BarField fields[4] = {qxhost::kHigh, qxhost::kLow,
                                      qxhost::kClose, qxhost::kVolume};
  qxreader::ColumnsWanted wanted = options;
  wanted.every_role = true;
  for (int k = 0; k < 4; ++k)
    if (needed_by[k]) wanted.fields.push_back({fields[k], "", needed_by[k]});
  qxreader::ReadResult read = qxreader::read_bars(source, name, wanted);
  if (read.error) {
    table.error = read.error->message();
    return;
  }
  table.bars = std::move(read.bars);
  table.has_open = !table.bars.open.empty();
  table.read = table.bars.fields_read;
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
  read_times(table);
  std::vector<std::string> lines;
  const std::string missing =
      qxreader::missing_values_warning(table.bars, name);
  if (!missing.empty()) lines.push_back(missing);
  lines.insert(lines.end(), table.bars.warnings.begin(),
               table.bars.warnings.end());
  for (const std::string& line : lines) {
    if (!table.warnings.empty()) table.warnings += '\n';
    table.warnings += line;
  }
}

// The next bytes of the text that the page hands out (its qxPull, given
// where they go and how many fit): how many it wrote, 0 at the end, -1 when
// it stopped the reading.
EM_JS(int, qxweb_pull, (char* buffer, int size),
      { return Module.qxPull ? Module.qxPull(buffer, size) : -1; });

ssize_t pull_text(void*, char* buffer, size_t size) {
  return qxweb_pull(buffer, static_cast<int>(std::min<size_t>(size, 1 << 30)));
}

// The text that the page hands out, as a file read a buffer at a time, so
// that the whole text is never in memory at once.
struct PulledFile {
  std::FILE* file;
  PulledFile()
      : file(fopencookie(
            nullptr, "r",
            cookie_io_functions_t{pull_text, nullptr, nullptr, nullptr})) {}
  ~PulledFile() {
    if (file) std::fclose(file);
  }
  PulledFile(const PulledFile&) = delete;
  PulledFile& operator=(const PulledFile&) = delete;
};

enum ReadingFlag {
  kNewestFirst = 1,
  kDecimalComma = 2,
  kThousands = 4,
};

// The page's words for the missing-value policies, as qxcalc's --missing.
qxreader::Missing missing_policy(int code) {
  switch (code) {
    case 1:
      return qxreader::Missing::kPrevious;
    case 2:
      return qxreader::Missing::kDrop;
    case 3:
      return qxreader::Missing::kError;
    default:
      return qxreader::Missing::kNaN;
  }
}

// "close=Adj Close\ndate=Day": one role and its column a line.
std::vector<qxreader::ColumnChoice> column_choices(std::string_view text) {
  std::vector<qxreader::ColumnChoice> choices;
  while (!text.empty()) {
    const size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    choices.push_back({std::string(line.substr(0, equals)),
                       std::string(line.substr(equals + 1))});
  }
  return choices;
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void qxweb_release_text(char* text) { delete[] text; }

// The project's version, "2.0.0".
EMSCRIPTEN_KEEPALIVE const char* qxweb_version() { return qxhost::version(); }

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
    append_member(out, "place", qxhost::place_name(indicator.drawing.place));
    if (indicator.drawing.level) {
      append_key(out, "level");
      qxhost::append_shortest(out,
                              static_cast<float>(*indicator.drawing.level));
    }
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

// Reads CSV text (`length` bytes; with a null `text`, what the page's
// qxPull hands out until it gives 0) by qxcalc's rules. The high, low, close
// and volume columns must be present where `*_by` names what reads them
// (for the message), and may be missing where it is null. Never null
// unless memory runs out; qxweb_table_error says whether it failed.
// `flags` holds the reading options (kNewestFirst and its like), `missing`
// the policy for missing values (0 NaN, 1 the previous value, 2 the row
// left out, 3 a refusal), `date_format` the dates' form as qxcalc's
// --date-format names it ("" to tell it from the file), `columns` the
// roles read from other columns, one "role=column" a line. An unknown
// date form is refused with qxcalc's words for it.
EMSCRIPTEN_KEEPALIVE Table* qxweb_read_csv(
    const char* text, size_t length, const char* name, const char* high_by,
    const char* low_by, const char* close_by, const char* volume_by, int flags,
    int missing, const char* date_format, const char* columns) {
  Table* table = new (std::nothrow) Table;
  if (!table) return nullptr;
  const char* const needed_by[4] = {high_by, low_by, close_by, volume_by};
  try {
    qxreader::ColumnsWanted options;
    options.newest_first = (flags & kNewestFirst) != 0;
    options.decimal_comma = (flags & kDecimalComma) != 0;
    options.thousands = (flags & kThousands) != 0;
    options.missing = missing_policy(missing);
    if (date_format && *date_format) {
      options.date_form = qxreader::named_date_form(date_format);
      if (!options.date_form) {
        table->error = std::string(name) + ": --date-format " + date_format +
                       ": not a form of dates such as %d/%m/%Y";
        return table;
      }
    }
    options.choices = column_choices(columns ? columns : "");
    if (text) {
      read_table(*table, std::string_view(text, length), name, needed_by,
                 options);
    } else {
      const PulledFile pulled;
      if (!pulled.file) throw std::bad_alloc();
      read_table(*table, pulled.file, name, needed_by, options);
    }
  } catch (const std::bad_alloc&) {
    table->error = std::string(name) + ": out of memory";
  }
  return table;
}

EMSCRIPTEN_KEEPALIVE void qxweb_release_table(Table* table) { delete table; }
EMSCRIPTEN_KEEPALIVE const char* qxweb_table_error(const Table* table) {
  return table->error.c_str();
}
// The reader's warnings, one a line, or "".
EMSCRIPTEN_KEEPALIVE const char* qxweb_table_warnings(const Table* table) {
  return table->warnings.c_str();
}
// The first line with a missing high, low, close, volume or open (0 to 4),
// or 0 where that column has none.
EMSCRIPTEN_KEEPALIVE size_t qxweb_table_missing_line(const Table* table,
                                                     int column) {
  return column >= 0 && column < 5
             ? table->bars.field_missing_line[static_cast<size_t>(column)]
             : 0;
}
// Why a column the chart would show was not read, or "".
EMSCRIPTEN_KEEPALIVE const char* qxweb_table_note(const Table* table) {
  return table->note.c_str();
}
EMSCRIPTEN_KEEPALIVE int32_t qxweb_table_count(const Table* table) {
  return static_cast<int32_t>(table->bars.records.size());
}
// The bar fields read from the file (qxhost::BarField bits); the others
// hold 0.
EMSCRIPTEN_KEEPALIVE unsigned qxweb_table_fields(const Table* table) {
  return table->read;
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
      return table->has_open ? table->bars.open.data() : nullptr;
  }
}
// Each bar's time on the file's clock, in seconds since 1970 (NaN where
// the dates were not read), that clock's zone ("" where the file gave
// none), and whether any bar has a time of day.
EMSCRIPTEN_KEEPALIVE const double* qxweb_table_times(const Table* table) {
  return table->times.data();
}
// Each bar's instant, in milliseconds since 1970 UTC (a date without an
// offset taken as UTC), as the reader gives it; empty without dates.
EMSCRIPTEN_KEEPALIVE const int64_t* qxweb_table_instants(const Table* table) {
  return table->bars.instants.data();
}
EMSCRIPTEN_KEEPALIVE size_t qxweb_table_instant_count(const Table* table) {
  return table->bars.instants.size();
}
EMSCRIPTEN_KEEPALIVE const char* qxweb_table_zone(const Table* table) {
  return table->zone.c_str();
}
EMSCRIPTEN_KEEPALIVE int qxweb_table_has_time(const Table* table) {
  return table->has_time ? 1 : 0;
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

// The bars as columns of `count` floats (a null column leaves that field
// 0), copied once for any number of calls, which read them as they are;
// released with qxweb_release_bars.
struct BarTable {
  std::array<std::vector<float>, 4> fields;  // high, low, close, volume
  qx::ColumnBars columns;
};

EMSCRIPTEN_KEEPALIVE BarTable* qxweb_make_bars(int32_t count, const float* high,
                                               const float* low,
                                               const float* close,
                                               const float* volume) {
  try {
    const size_t n = count > 0 ? static_cast<size_t>(count) : 0;
    auto* table = new BarTable;
    const float* given[] = {high, low, close, volume};
    const float* held[4] = {};
    for (size_t f = 0; f < 4; ++f) {
      if (given[f] != nullptr)
        table->fields[f].assign(given[f], given[f] + n);
      else
        table->fields[f].assign(n, 0.0f);
      held[f] = table->fields[f].data();
    }
    table->columns = {held[0], held[1], held[2], held[3]};
    return table;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
EMSCRIPTEN_KEEPALIVE void qxweb_release_bars(BarTable* bars) { delete bars; }

// One call of indicator `name` over `count` bars. Slot k (0 .. 3) is
// absent (kind 0), the number numbers[k] (kind 1) or the series `series`
// (kind 2, slot 0 only). `result` holds `count` floats, and `written`, when
// not null, `count` bytes, 1 where the routine wrote; the routine's return
// value and look-back answer go to outcome[0] and [1]; the written
// positions run from outcome[2] to outcome[3] (none when the first is above
// the last), with outcome[4] 1 when some of them may have been left as they
// were: then position i of them is written when field outcome[5] (0 high,
// 1 low, 2 close, 3 volume) of bar i - outcome[6] is above 0.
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
  qxhost::RunRequest request;
  request.columns = bars->columns;
  request.count = count;
  request.ext_value1 = ext_value1;
  request.ext_value2 = ext_value2;
  request.data_kind = data_kind;
  for (size_t k = 0; k < 4; ++k) {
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
  outcome[2] = call.written.first;
  outcome[3] = call.written.last;
  outcome[4] = call.written.gaps;
  outcome[5] = -1;
  outcome[6] = 0;
  if (call.written.gaps) {
    const qxhost::BarField fields[4] = {qxhost::kHigh, qxhost::kLow,
                                        qxhost::kClose, qxhost::kVolume};
    for (int32_t k = 0; k < 4; ++k)
      if (indicator->gaps.field == fields[k]) outcome[5] = k;
    outcome[6] = static_cast<int32_t>(
        qxhost::WrittenPositions(*indicator, request, call.written).gap_lag());
  }
  if (call.refused())
    return give_text(
        qxhost::refusal_sentence(*indicator, call.verdict, request));
  return nullptr;
}

// Column k (0 high, 1 low, 2 close, 3 volume) of the bars, as they hold it,
// for a series parameter that names one.
EMSCRIPTEN_KEEPALIVE const float* qxweb_bars_column(const BarTable* bars,
                                                    int32_t k) {
  return k >= 0 && k < 4 ? bars->fields[static_cast<size_t>(k)].data()
                         : nullptr;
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

// The label of a request, as every front end heads its output: "MTM(10)",
// "EMA(close,12)". `numbers` holds the `count` number parameters, after
// the series `series` (a column name, or null for none); ext and data kind
// only with `options`. Null for an unknown name.
EMSCRIPTEN_KEEPALIVE char* qxweb_label(const char* name, int32_t count,
                                       const float* numbers, const char* series,
                                       int32_t options, float ext_value1,
                                       float ext_value2, int32_t data_kind) {
  qxhost::Job job;
  job.indicator = qxhost::find_indicator(name);
  if (!job.indicator) return nullptr;
  job.numbers.assign(numbers, numbers + std::max(count, 0));
  if (series) job.series_column = series;
  job.has_ext = job.has_data_kind = options != 0;
  job.ext_value1 = ext_value1;
  job.ext_value2 = ext_value2;
  job.data_kind = data_kind;
  return give_text(job.title());
}

// The export itself over the same bars laid out once as the host's
// records, for the benchmark to set qxweb_compute beside: the seconds that
// `repeats` calls took together. Slots as for qxweb_compute; -1 when there
// is no such indicator or no memory.
EMSCRIPTEN_KEEPALIVE double qxweb_time_routine(
    const char* name, const BarTable* bars, int32_t count, const int32_t* kinds,
    const float* numbers, const float* series, int32_t repeats) {
  std::string error;
  const qxhost::Routine routine = qxhost::find_routine(name, error);
  if (!routine.compute || count < 0) return -1.0;
  try {
    const auto n = static_cast<size_t>(count);
    const qx::ColumnBars& c = bars->columns;
    const std::vector<BarRecord> records =
        qxhost::make_bars(n, c.highs, c.lows, c.closes, c.volumes);
    std::vector<float> result(n, std::numeric_limits<float>::quiet_NaN());
    const ExtRecord ext{};
    CalcRequest r{};
    r.barCount = count;
    r.bars = records.data();
    r.extData = &ext;
    r.result = result.data();
    const float** slots[] = {&r.param1, &r.param2, &r.param3, &r.param4};
    for (int k = 0; k < 4; ++k) {
      if (kinds[k] == 1) *slots[k] = numbers + k;
      if (kinds[k] == 2) *slots[k] = series;
    }
    r.param1Start = kinds[0] == 2 ? 0 : -1;
    const double begin = emscripten_get_now();
    for (int32_t k = 0; k < repeats; ++k) routine.compute(&r);
    return (emscripten_get_now() - begin) / 1000.0;
  } catch (const std::bad_alloc&) {
    return -1.0;
  }
}

}  // extern "C"
