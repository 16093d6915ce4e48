/*
 * Turns CSV text into a Bars value, or throws InputError naming the file and line. LineReader cuts
 * the input into lines, split_fields cuts each line into fields in place, and Reader resolves the
 * header's columns once and then appends one bar per row. The header must be read first, since the
 * separator, the field count and the column indexes used for each row come from it. Fields are
 * views into the current line, so they are used up before the next line is read. Newest-first
 * input is reversed only after the last row.
 */
#include "tools/qxcalc/bars_csv.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "host/indicators.h"
#include "tools/qxcalc/text.h"

namespace qxcalc {
namespace {

// Hands out the lines of a file one by one, through a buffer, so that any
// line length and any file size take time in proportion to their size.
class LineReader {
 public:
  explicit LineReader(std::FILE* file) : file_(file), buffer_(1 << 16) {}
  // The lines of text held in memory.
  explicit LineReader(std::string_view text)
      : buffer_(text.begin(), text.end()), end_(text.size()) {}

  // The next line without its line break (LF or CRLF), or false at the
  // end of the file.
  bool next(std::string& line) {
    line.clear();
    // Tells a last line without a line break, which is still returned, from the true end of the
    // input, where nothing was appended and the result is false.
    bool any = false;
    for (;;) {
      if (begin_ == end_ && !fill()) {
        // The carriage return is dropped only once the line is complete. A CRLF split between two
        // buffer fills, with '\r' ending one and '\n' starting the next, is therefore still
        // removed whole.
        drop_carriage_return(line);
        return any;
      }
      const char* start = buffer_.data() + begin_;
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

  // A read error ends the lines just as the end of the file does, so callers must ask this after
  // next() returns false. Text in memory has no file and cannot fail.
  bool failed() const { return file_ && std::ferror(file_) != 0; }

 private:
  static void drop_carriage_return(std::string& line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
  }

  // Called only when the buffer is used up, because it overwrites the buffer from the start. Text
  // in memory was loaded whole by the constructor, so there is nothing more to fetch.
  bool fill() {
    if (!file_) return false;
    begin_ = 0;
    end_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
    return end_ > 0;
  }

  std::FILE* file_ = nullptr;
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
    // write trails read, since removing quotes only shortens a field, so characters can be moved
    // down within the line itself. For example, "a ""b""",5 yields the fields a "b" and 5. The
    // views stay valid only until the line changes.
    size_t write = read;
    if (read < line.size() && line[read] == '"') {
      ++read;
      for (;;) {
        // The line ended inside quotes. As lines are cut before fields are split, a quoted field
        // cannot run over a line break and ends up here.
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
    // Tested after the field is stored, so a separator at the end of a line gives one more, empty
    // field: "1,2," has three fields.
    if (read >= line.size()) return 0;
    ++read;  // the separator
  }
}

}  // namespace

char separator_of(std::string_view header) {
  bool quoted = false;
  for (char c : header) {
    // A doubled quote inside a quoted name flips the state twice and so leaves it unchanged. In
    // "Close, adj";Volume the comma is quoted and the semicolon is chosen.
    if (c == '"') quoted = !quoted;
    if (!quoted && (c == ',' || c == ';' || c == '\t')) return c;
  }
  return ',';
}

namespace {

const char* field_name(unsigned field) {
  return qxhost::field_name(static_cast<qxhost::BarField>(field));
}

class Reader {
 public:
  // The source is a FILE* or a string_view and picks the matching LineReader constructor. name and
  // wanted are kept as references, so they must outlive the Reader.
  template <class Source>
  Reader(Source source, const std::string& name, const ColumnsWanted& wanted)
      : lines_(source), name_(name), wanted_(wanted) {}

  Bars read() {
    read_header();
    std::vector<std::string_view> fields;
    while (next_line()) {
      size_t open_quote = split_fields(line_, separator_, fields);
      if (open_quote != 0) fail(open_quote, "quote not closed");
      // Every later fields[column] relies on this check: column indexes come from the header, so a
      // row of the same size cannot be indexed out of range.
      if (fields.size() != header_size_)
        fail(std::to_string(fields.size()) + " fields, but the header has " +
             std::to_string(header_size_));
      add_bar(fields);
    }
    if (lines_.failed()) fail("read error");
    if (bars_.records.empty()) fail("no bars after the header");
    if (wanted_.newest_first) reverse();
    return std::move(bars_);
  }

 private:
  [[noreturn]] void fail(const std::string& message) const {
    throw InputError{name_ + ":" + std::to_string(line_number_) + ": " +
                     message};
  }
  [[noreturn]] void fail(size_t column, const std::string& message) const {
    std::string what = "column " + std::to_string(column);
    // The name is added when it is known. While the header itself is being split header_ is still
    // empty, so a bad quote there is reported by number alone.
    if (column <= header_.size() && !header_[column - 1].empty())
      what += " (" + header_[column - 1] + ")";
    fail(what + ": " + message);
  }

  // The next line that is not blank.
  bool next_line() {
    while (lines_.next(line_)) {
      ++line_number_;
      if (!trim(line_).empty()) return true;
    }
    // Blank lines are counted too, so messages match the line numbers of an editor. At the end of
    // the input the number moves one past the last line.
    ++line_number_;
    return false;
  }

  void read_header() {
    if (!next_line()) {
      if (lines_.failed()) fail("read error");
      line_number_ = 1;
      fail("empty file");
    }
    // The UTF-8 byte order mark must go before splitting; otherwise it would stick to the first
    // column's name, and a quote in first place would not be seen as opening a field.
    if (line_.compare(0, 3, "\xEF\xBB\xBF") == 0) line_.erase(0, 3);
    separator_ = separator_of(line_);
    std::vector<std::string_view> fields;
    size_t open_quote = split_fields(line_, separator_, fields);
    if (open_quote != 0) fail(open_quote, "quote not closed");
    header_size_ = fields.size();
    // Names are copied because the next line read overwrites the text the fields point into.
    for (std::string_view field : fields)
      header_.push_back(std::string(trim(field)));

    date_ = find("date");
    time_ = find("time");
    if (date_ && time_)
      bars_.date_header = "date time";
    else if (date_ || time_)
      bars_.date_header = date_ ? "date" : "time";
    // Whichever of these columns exist are read, needed or not, so text that is no number in an
    // unneeded volume column still stops the run.
    for (unsigned field :
         {qxhost::kHigh, qxhost::kLow, qxhost::kClose, qxhost::kVolume}) {
      if (std::optional<size_t> column = find(field_name(field)))
        fields_.push_back({field, *column});
    }
    for (const Need& need : wanted_.fields) {
      if (!find(field_name(need.field)))
        fail(std::string("no '") + field_name(need.field) + "' column (" +
             need.by + " reads it)");
    }
    bars_.has_close = find("close").has_value();
    for (const Need& need : wanted_.series) {
      std::optional<size_t> column = find(need.column);
      if (!column)
        fail("no '" + need.column + "' column (" + need.by + " reads it)");
      series_.push_back(*column);
    }
    bars_.series.resize(series_.size());
  }

  // Returns a 0-based index, or nothing when the column is absent. A repeated name is an error
  // only if it is looked up; other duplicate headers pass unnoticed.
  std::optional<size_t> find(std::string_view name) const {
    std::optional<size_t> found;
    for (size_t i = 0; i < header_.size(); ++i) {
      if (!equals_ignoring_case(header_[i], name)) continue;
      if (found) fail(i + 1, "a second '" + std::string(name) + "' column");
      found = i;
    }
    return found;
  }

  float number(const std::vector<std::string_view>& fields, size_t column) {
    float value = 0.0f;
    switch (parse_float(fields[column], value)) {
      case NumberStatus::kOk:
        return value;
      case NumberStatus::kOutOfRange:
        fail(column + 1, "out of the single-precision range: '" +
                             std::string(trim(fields[column])) + "'");
      case NumberStatus::kNotANumber:
        break;
    }
    fail(column + 1,
         "not a number: '" + std::string(trim(fields[column])) + "'");
  }

  void add_bar(const std::vector<std::string_view>& fields) {
    // Checked before the bar is added, so the number of bars always fits a signed 32-bit integer.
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
        // Volume is the only other field that read_header puts in fields_; a field added there
        // needs its own case here.
        default:
          bar.volume = value;
      }
    }
    bars_.records.push_back(bar);
    for (size_t k = 0; k < series_.size(); ++k)
      bars_.series[k].push_back(number(fields, series_[k]));
    if (date_) bars_.date_text += trim(fields[*date_]);
    if (date_ && time_) bars_.date_text += ' ';
    if (time_) bars_.date_text += trim(fields[*time_]);
    // An end is stored for each row, even when there is no date, so that date(i) works for every
    // bar. Dates "1 May" and "2 May" give the ends 5 and 10.
    bars_.date_end.push_back(bars_.date_text.size());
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
    // Dates may differ in length, so the joined text is rebuilt from the last bar to the first.
    // date(i) still reads the old text and ends, which is why they are replaced only after the
    // loop.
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
  size_t header_size_ = 0;
  std::vector<std::string> header_;
  std::optional<size_t> date_, time_;
  std::vector<std::pair<unsigned, size_t>> fields_;  // bar field, column
  std::vector<size_t> series_;                       // column of each series
  Bars bars_;
};

}  // namespace

Bars read_bars(std::FILE* file, const std::string& name,
               const ColumnsWanted& wanted) {
  return Reader(file, name, wanted).read();
}

Bars read_bars(std::string_view text, const std::string& name,
               const ColumnsWanted& wanted) {
  return Reader(text, name, wanted).read();
}

}  // namespace qxcalc
