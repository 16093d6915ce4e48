#include "reader/bars_csv.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "host/indicators.h"
#include "reader/dates.h"
#include "reader/numbers.h"

namespace qxreader {
namespace {

// Thrown inside the reader only, and caught where it hands back its result.
struct Failure {
  ReadError error;
};

// Hands out the lines of a file one by one, through a buffer, so that any
// line length and any file size take time in proportion to their size.
class LineReader {
 public:
  explicit LineReader(std::FILE* file) : file_(file), buffer_(1 << 16) {}
  // The lines of text held in memory.
  explicit LineReader(std::string_view text) : text_(text) {}

  // The next line without its line break (LF or CRLF), or false at the
  // end of the file.
  bool next(std::string& line) {
    line.clear();
    bool any = false;
    for (;;) {
      if (begin_ == end_ && !fill()) {
        drop_carriage_return(line);
        return any;
      }
      const char* start = data() + begin_;
      const void* found = std::memchr(start, '\n', end_ - begin_);
      size_t length =
          found ? static_cast<const char*>(found) - start : end_ - begin_;
      line.append(start, length);
      any = true;
      begin_ += length;
      if (found) {
        ++begin_;
        drop_carriage_return(line);
        return true;
      }
    }
  }

  bool failed() const { return file_ && std::ferror(file_) != 0; }

 private:
  static void drop_carriage_return(std::string& line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
  }

  const char* data() const { return file_ ? buffer_.data() : text_.data(); }

  bool fill() {
    if (!file_) {
      if (filled_) return false;
      filled_ = true;
      end_ = text_.size();
      return end_ > 0;
    }
    begin_ = 0;
    end_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
    return end_ > 0;
  }

  std::FILE* file_ = nullptr;
  std::string_view text_;
  bool filled_ = false;
  std::vector<char> buffer_;
  size_t begin_ = 0;
  size_t end_ = 0;
};

// Splits a line in place into fields: a field in double quotes may hold
// the separator, and "" inside it stands for one quote. Returns the 1-based
// number of a field whose quote is not closed, or 0.
size_t split_fields(std::string& line, char separator,
                    std::vector<std::string_view>& fields) {
  fields.clear();
  size_t read = 0;
  for (;;) {
    while (read < line.size() && line[read] == ' ') ++read;
    size_t start = read;
    size_t write = read;
    if (read < line.size() && line[read] == '"') {
      ++read;
      for (;;) {
        if (read >= line.size()) return fields.size() + 1;
        if (line[read] == '"') {
          if (read + 1 < line.size() && line[read + 1] == '"') {
            line[write++] = '"';
            read += 2;
            continue;
          }
          ++read;
          break;
        }
        line[write++] = line[read++];
      }
      while (read < line.size() && line[read] != separator) ++read;
    } else {
      while (read < line.size() && line[read] != separator) ++read;
      write = read;
    }
    fields.push_back(std::string_view(line).substr(start, write - start));
    if (read >= line.size()) return 0;
    ++read;  // the separator
  }
}

}  // namespace

char separator_of(std::string_view header) {
  bool quoted = false;
  for (char c : header) {
    if (c == '"') quoted = !quoted;
    if (!quoted && (c == ',' || c == ';' || c == '\t')) return c;
  }
  return ',';
}

namespace {

// What a column holds, and the header names that say so (in any case).
struct Role {
  const char* name;
  unsigned field;  // a BarField, or 0
  const char* names[5];
};

constexpr Role kRoles[] = {
    {"date", 0, {"date", "<date>", "timestamp", "datetime", nullptr}},
    {"time", 0, {"time", "<time>", nullptr}},
    {"open", 0, {"open", "<open>", nullptr}},
    {"high", qxhost::kHigh, {"high", "<high>", nullptr}},
    {"low", qxhost::kLow, {"low", "<low>", nullptr}},
    {"close", qxhost::kClose, {"close", "<close>", "close/last", nullptr}},
    {"volume", qxhost::kVolume, {"volume", "<vol>", "vol.", nullptr}},
};
constexpr size_t kDateRole = 0, kTimeRole = 1;

const Role* role_named(std::string_view name) {
  for (const Role& role : kRoles)
    if (equals_ignoring_case(role.name, name)) return &role;
  return nullptr;
}

const Role& role_of(unsigned field) {
  for (const Role& role : kRoles)
    if (role.field == field) return role;
  return kRoles[0];
}

std::string quoted(std::string_view text) {
  std::string out(1, '\'');
  out.append(text);
  out += '\'';
  return out;
}

// Whether the dates of the rows run one way, in one form (or in either
// of the two that a date such as 01/05/2024 allows).
class DateOrder {
 public:
  void start(std::string_view first) {
    DateForm forms[2];
    const int n = date_forms(first, forms);
    for (int k = 0; k < n; ++k) readings_[k].form = forms[k];
    readings_count_ = n;
  }

  void add(std::string_view date, std::string_view time, size_t bar,
           size_t line) {
    for (int k = 0; k < readings_count_; ++k) {
      Reading& r = readings_[k];
      if (!r.valid) continue;
      const std::optional<DateKey> key = date_key(r.form, date, time);
      if (!key) {
        r.valid = false;
        continue;
      }
      const std::pair<int64_t, int64_t> now = instant(*key, r.form);
      if (bar > 0) {
        const Step step{bar, line, previous_line_, now == r.previous};
        if (now > r.previous)
          ++r.up;
        else if (r.not_up.line == 0)
          r.not_up = step;
        if (now < r.previous)
          ++r.down;
        else if (r.not_down.line == 0)
          r.not_down = step;
      }
      r.previous = now;
    }
    if (bar == 0) first_line_ = line;
    previous_line_ = line;
  }

  // What is wrong with the order, or nothing; nothing either when the
  // dates cannot be put in order.
  std::optional<ReadError> fault(const Bars& bars, const std::string& name,
                                 bool newest_first) const {
    std::optional<ReadError> found;
    int valid = 0;
    for (int k = 0; k < readings_count_; ++k) {
      if (!readings_[k].valid) continue;
      std::optional<ReadError> error =
          fault(readings_[k], bars, name, newest_first);
      if (valid++ > 0 && !same(error, found)) return std::nullopt;
      found = std::move(error);
    }
    return found;
  }

 private:
  struct Step {
    size_t bar = 0, line = 0, previous_line = 0;
    bool repeated = false;
  };
  struct Reading {
    DateForm form = DateForm::kYearFirst;
    bool valid = true;
    std::pair<int64_t, int64_t> previous;  // instant() of the row before
    size_t up = 0, down = 0;               // steps up and down
    Step not_up, not_down;                 // the first step that is not
  };

  static bool same(const std::optional<ReadError>& a,
                   const std::optional<ReadError>& b) {
    if (!a || !b) return !a && !b;
    return a->line == b->line && a->text == b->text;
  }

  std::optional<ReadError> fault(const Reading& r, const Bars& bars,
                                 const std::string& name,
                                 bool newest_first) const {
    const size_t steps = bars.records.size() - 1;
    if (steps == 0) return std::nullopt;
    const std::string span = " (" + quoted(bars.date(0)) + " on line " +
                             std::to_string(first_line_) + ", " +
                             quoted(bars.date(steps)) + " on line " +
                             std::to_string(previous_line_) + ")";
    if (!newest_first && r.down == steps)
      return ReadError{name, 0, 0, "",
                       "the dates run from newest to oldest" + span +
                           ": give --newest-first"};
    if (newest_first && r.up == steps)
      return ReadError{name, 0, 0, "",
                       "--newest-first was given, but the dates run from "
                       "oldest to newest" +
                           span};
    const Step& step = newest_first ? r.not_down : r.not_up;
    if (step.line == 0) return std::nullopt;
    std::string text = "date " + quoted(bars.date(step.bar));
    if (step.repeated)
      text += " repeats line " + std::to_string(step.previous_line) +
              (bars.date_header == "date"
                   ? " (if the time of day is in a column of its own, --map "
                     "time=COLUMN names it)"
                   : "");
    else
      text += (newest_first ? " comes after " : " comes before ") +
              quoted(bars.date(step.bar - 1)) + " on line " +
              std::to_string(step.previous_line) + ": the rows must run " +
              (newest_first ? "newest first (--newest-first)" : "oldest first");
    return ReadError{name, step.line, 0, "", std::move(text)};
  }

  Reading readings_[2];
  int readings_count_ = 0;
  size_t first_line_ = 0, previous_line_ = 0;
};

class Reader {
 public:
  template <class Source>
  Reader(Source source, const std::string& name, const ColumnsWanted& wanted)
      : lines_(source), name_(name), wanted_(wanted) {}

  Bars read(std::optional<std::string_view> header = std::nullopt,
            size_t first_line = 1) {
    read_header(header);
    if (header) line_number_ = first_line - 1;
    std::vector<std::string_view> fields;
    while (next_line()) {
      size_t open_quote = split_fields(line_, separator_, fields);
      if (open_quote != 0) fail(open_quote, "quote not closed");
      if (fields.size() != header_size_)
        fail(std::to_string(fields.size()) + " fields, but the header has " +
             std::to_string(header_size_));
      add_bar(fields);
    }
    if (lines_.failed()) fail("read error");
    if (bars_.records.empty()) fail("no bars after the header");
    std::optional<ReadError> order =
        order_.fault(bars_, name_, wanted_.newest_first);
    if (order) throw Failure{std::move(*order)};
    if (wanted_.newest_first) reverse();
    return std::move(bars_);
  }

 private:
  [[noreturn]] void fail(std::string message) const {
    throw Failure{ReadError{name_, line_number_, 0, "", std::move(message)}};
  }
  [[noreturn]] void fail(size_t column, std::string message) const {
    throw Failure{ReadError{
        name_, line_number_, column,
        column <= header_.size() ? header_[column - 1] : std::string(),
        std::move(message)}};
  }

  // The next line that is not blank.
  bool next_line() {
    while (lines_.next(line_)) {
      ++line_number_;
      if (!trim(line_).empty()) return true;
    }
    ++line_number_;
    return false;
  }

  void read_header(std::optional<std::string_view> given) {
    if (given) {
      line_ = *given;
      line_number_ = 1;
    } else if (!next_line()) {
      if (lines_.failed()) fail("read error");
      line_number_ = 1;
      fail("empty file");
    }
    if (line_.compare(0, 2, "\xFF\xFE") == 0 ||
        line_.compare(0, 2, "\xFE\xFF") == 0)
      throw Failure{
          ReadError{name_, 0, 0, "",
                    "UTF-16 text (by its byte-order mark): save it as UTF-8"}};
    if (line_.find('\0') != std::string::npos)
      fail("holds NUL bytes: UTF-16 or binary? save it as UTF-8 text");
    if (line_.compare(0, 3, "\xEF\xBB\xBF") == 0) line_.erase(0, 3);
    separator_ = separator_of(line_);
    format_.decimal_comma = wanted_.decimal_comma || separator_ == ';';
    format_.dot_also_decimal = !wanted_.decimal_comma && !wanted_.thousands;
    format_.thousands = wanted_.thousands;
    format_.currency = true;
    std::vector<std::string_view> fields;
    size_t open_quote = split_fields(line_, separator_, fields);
    if (open_quote != 0) fail(open_quote, "quote not closed");
    header_size_ = fields.size();
    for (std::string_view field : fields)
      header_.push_back(std::string(trim(field)));
    if (looks_like_data())
      fail(std::string("the first row looks like data, not column names: is "
                       "the header missing? (") +
           kColumnNames + ")");

    date_ = role_column(kRoles[kDateRole]);
    time_ = role_column(kRoles[kTimeRole]);
    if (date_ && time_)
      bars_.date_header = "date time";
    else if (date_ || time_)
      bars_.date_header = date_ ? "date" : "time";

    unsigned wanted_fields = 0;
    for (const Need& need : wanted_.fields) wanted_fields |= need.field;
    for (const Need& need : wanted_.fields) {
      if (!role_column(role_of(need.field)))
        fail(std::string("no ") + role_of(need.field).name + " column (" +
             need.by + " reads it)" + columns_and_map(&role_of(need.field)));
    }
    for (unsigned field :
         {qxhost::kHigh, qxhost::kLow, qxhost::kClose, qxhost::kVolume}) {
      // The close is in the output; other columns no export reads are
      // not read.
      if (!(wanted_fields & field) && field != qxhost::kClose) continue;
      if (std::optional<size_t> column = role_column(role_of(field)))
        fields_.push_back({field, *column});
    }
    if (std::optional<size_t> close = role_column(role_of(qxhost::kClose))) {
      bars_.has_close = true;
      bars_.close_header =
          chosen(role_of(qxhost::kClose)) ? header_[*close] : "close";
    }
    for (const Need& need : wanted_.series) {
      const Role* role = role_named(need.column);
      std::optional<size_t> column =
          role ? role_column(*role) : find(need.column);
      if (!column)
        fail("no " + quoted(need.column) + " column (" + need.by +
             " reads it)" + columns_and_map(nullptr));
      series_.push_back(*column);
    }
    bars_.series.resize(series_.size());
  }

  static constexpr const char* kColumnNames =
      "the first line names the columns, such as date, open, high, low, "
      "close, volume";

  // Every field of the header reads as a number or a date.
  bool looks_like_data() const {
    for (const std::string& field : header_) {
      float number;
      DateForm forms[2];
      if (parse_number(field, format_, number) != NumberStatus::kOk &&
          date_forms(field, forms) == 0)
        return false;
    }
    return true;
  }

  // "; the columns are date, close; --map volume=COLUMN reads another"
  std::string columns_and_map(const Role* role) const {
    std::string text = "; the columns are ";
    for (size_t i = 0; i < header_.size(); ++i) {
      if (i > 0) text += ", ";
      text += header_[i].empty() ? "''" : header_[i];
    }
    if (role)
      text += std::string("; --map ") + role->name + "=COLUMN reads another";
    return text;
  }

  const ColumnChoice* chosen(const Role& role) const {
    for (const ColumnChoice& choice : wanted_.choices)
      if (equals_ignoring_case(choice.role, role.name)) return &choice;
    return nullptr;
  }

  // The column that plays `role`: the one --price or --map names, or the
  // one under one of the role's usual names.
  std::optional<size_t> role_column(const Role& role) const {
    if (const ColumnChoice* choice = chosen(role)) {
      std::optional<size_t> column = find(choice->column);
      if (!column)
        fail("no " + quoted(choice->column) + " column (--map " + role.name +
             "=" + choice->column + ")" + columns_and_map(nullptr));
      return column;
    }
    std::optional<size_t> found;
    for (size_t i = 0; i < header_.size(); ++i) {
      for (const char* const* name = role.names; *name; ++name) {
        if (!equals_ignoring_case(header_[i], *name)) continue;
        if (found)
          fail(i + 1, std::string("a second ") + role.name + " column, after " +
                          quoted(header_[*found]) + "; --map " + role.name +
                          "=COLUMN picks one");
        found = i;
      }
    }
    return found;
  }

  std::optional<size_t> find(std::string_view name) const {
    std::optional<size_t> found;
    for (size_t i = 0; i < header_.size(); ++i) {
      if (!equals_ignoring_case(header_[i], name)) continue;
      if (found) fail(i + 1, "a second " + quoted(name) + " column");
      found = i;
    }
    return found;
  }

  float number(const std::vector<std::string_view>& fields, size_t column) {
    float value = 0.0f;
    switch (parse_number(fields[column], format_, value)) {
      case NumberStatus::kOk:
        return value;
      case NumberStatus::kOutOfRange:
        fail(column + 1, "out of the single-precision range: " +
                             quoted(trim(fields[column])));
      case NumberStatus::kNotANumber:
        break;
    }
    if (is_missing_value(fields[column])) {
      if (wanted_.strict)
        fail(column + 1,
             "missing value " + quoted(trim(fields[column])) + " (--strict)");
      ++bars_.missing;
      if (line_number_ != last_missing_line_) {
        last_missing_line_ = line_number_;
        ++bars_.missing_line_count;
        if (bars_.missing_lines.size() < 3)
          bars_.missing_lines.push_back(line_number_);
      }
      return std::numeric_limits<float>::quiet_NaN();
    }
    fail(column + 1, "not a number: " + quoted(trim(fields[column])));
  }

  void add_bar(const std::vector<std::string_view>& fields) {
    if (bars_.records.size() >= 0x7FFFFFFF) fail("more bars than 2^31 - 1");
    BarRecord bar{};
    for (const auto& [field, column] : fields_) {
      float value = number(fields, column);
      switch (field) {
        case qxhost::kHigh:
          bar.high = value;
          break;
        case qxhost::kLow:
          bar.low = value;
          break;
        case qxhost::kClose:
          bar.close = value;
          break;
        default:
          bar.volume = value;
      }
    }
    const size_t index = bars_.records.size();
    bars_.records.push_back(bar);
    for (size_t k = 0; k < series_.size(); ++k)
      bars_.series[k].push_back(number(fields, series_[k]));
    const std::string_view date = date_ ? trim(fields[*date_]) : "";
    const std::string_view time = time_ ? trim(fields[*time_]) : "";
    bars_.date_text += date;
    if (date_ && time_) bars_.date_text += ' ';
    bars_.date_text += time;
    bars_.date_end.push_back(bars_.date_text.size());
    if (date_ || time_) {
      if (index == 0) order_.start(date_ ? date : time);
      if (date_)
        order_.add(date, time, index, line_number_);
      else
        order_.add(time, "", index, line_number_);
    }
  }

  // Turns newest-first rows into the oldest-first order of the bars.
  void reverse() {
    std::reverse(bars_.records.begin(), bars_.records.end());
    for (std::vector<float>& series : bars_.series)
      std::reverse(series.begin(), series.end());
    std::string dates;
    dates.reserve(bars_.date_text.size());
    std::vector<size_t> ends;
    ends.reserve(bars_.date_end.size());
    for (size_t i = bars_.records.size(); i-- > 0;) {
      dates += bars_.date(i);
      ends.push_back(dates.size());
    }
    bars_.date_text = std::move(dates);
    bars_.date_end = std::move(ends);
  }

  LineReader lines_;
  const std::string& name_;
  const ColumnsWanted& wanted_;
  std::string line_;
  size_t line_number_ = 0;
  char separator_ = ',';
  NumberFormat format_;
  size_t header_size_ = 0;
  std::vector<std::string> header_;
  std::optional<size_t> date_, time_;
  std::vector<std::pair<unsigned, size_t>> fields_;  // bar field, column
  std::vector<size_t> series_;                       // column of each series
  DateOrder order_;
  size_t last_missing_line_ = 0;
  Bars bars_;
};

}  // namespace

namespace {

template <class Source>
ReadResult read_with(Source source, const std::string& name,
                     const ColumnsWanted& wanted,
                     std::optional<std::string_view> header = std::nullopt,
                     size_t first_line = 1) {
  ReadResult result;
  try {
    result.bars = Reader(source, name, wanted).read(header, first_line);
  } catch (Failure& failure) {
    result.error = std::move(failure.error);
  }
  return result;
}

}  // namespace

std::string ReadError::located_text() const {
  if (column == 0) return text;
  std::string out = "column ";
  out += std::to_string(column);
  if (!column_name.empty()) {
    out += " (";
    out += column_name;
    out += ')';
  }
  out += ": ";
  out += text;
  return out;
}

std::string ReadError::message() const {
  std::string out = file;
  if (line != 0) {
    out += ':';
    out += std::to_string(line);
  }
  out += ": ";
  out += located_text();
  return out;
}

ReadResult read_bars(std::FILE* file, const std::string& name,
                     const ColumnsWanted& wanted) {
  return read_with(file, name, wanted);
}

ReadResult read_bars(std::string_view text, const std::string& name,
                     const ColumnsWanted& wanted) {
  return read_with(text, name, wanted);
}

ReadResult read_bars(std::string_view header, std::string_view rows,
                     const std::string& name, const ColumnsWanted& wanted,
                     size_t first_line) {
  return read_with(rows, name, wanted, header, first_line);
}

ReadResult read_bars(std::string_view header, std::FILE* rows,
                     const std::string& name, const ColumnsWanted& wanted,
                     size_t first_line) {
  return read_with(rows, name, wanted, header, first_line);
}

std::string missing_values_warning(const Bars& bars, const std::string& name) {
  if (bars.missing == 0) return "";
  std::string text =
      name + ": " + std::to_string(bars.missing) +
      (bars.missing == 1 ? " missing value" : " missing values") +
      " read as NaN (line";
  if (bars.missing_lines.size() > 1) text += 's';
  for (size_t k = 0; k < bars.missing_lines.size(); ++k)
    text += (k == 0 ? " " : ", ") + std::to_string(bars.missing_lines[k]);
  return text +
         (bars.missing_line_count > bars.missing_lines.size() ? ", ...)" : ")");
}

}  // namespace qxreader
