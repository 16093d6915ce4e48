/*
 * Turns delimited price text into bars with dates and series, or into one located error.
 * LineReader supplies lines and split_fields() cuts them; Reader resolves the columns once through
 * Columns, then takes each row through number() and check_date(). DateOrder follows the dates
 * under up to two readings and settles their form and direction after the last row. Faults travel
 * as a thrown Failure, which the entry functions turn into a result. Replacing an empty volume and
 * reversing the rows come last, as both need the whole set of rows.
 */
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

// Hands out the lines of a file one by one, through a buffer, so that any
// line length and any file size take time in proportion to their size.
class LineReader {
 public:
  // The file pointer also selects the mode: with a null one, data() and fill() turn to text_,
  // which is empty here, so it reads as an empty file.
  explicit LineReader(std::FILE* file) : file_(file), buffer_(1 << 16) {}
  // The lines of text held in memory.
  explicit LineReader(std::string_view text) : text_(text) {}

  // The next line without its line break (LF or CRLF), or false at the
  // end of the file.
  bool next(std::string& line) {
    line.clear();
    bool any = false;
    for (;;) {
      // A refill happens only when the buffer is used up, so a line longer than its 65536 bytes is
      // gathered in `line` piece by piece.
      if (begin_ == end_ && !fill()) {
        // Text that ends without a line break is still a line. After a final line break nothing
        // has been gathered, so `any` is false and no extra empty line comes out: "a", LF, "b", LF
        // gives two lines.
        drop_carriage_return(line);
        return any;
      }
      const char* start = data() + begin_;
      const void* found = std::memchr(start, '\n', end_ - begin_);
      size_t length =
          found ? static_cast<size_t>(static_cast<const char*>(found) - start)
                : end_ - begin_;
      line.append(start, length);
      any = true;
      begin_ += length;
      if (found) {
        ++begin_;
        // The carriage return is dropped only when the line is whole, since CR and LF may come
        // from different fills of the buffer.
        drop_carriage_return(line);
        return true;
      }
    }
  }

  // fill() returns false both at the end and on a read error, so this has to be asked once next()
  // has returned false; otherwise a file cut short would pass as complete.
  bool failed() const { return file_ && std::ferror(file_) != 0; }

 private:
  static void drop_carriage_return(std::string& line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
  }

  const char* data() const { return file_ ? buffer_.data() : text_.data(); }

  bool fill() {
    if (!file_) {
      // The whole text counts as one fill, and filled_ keeps a later call from handing it out
      // again.
      if (filled_) return false;
      filled_ = true;
      end_ = text_.size();
      return end_ > 0;
    }
    // Reached only when begin_ equals end_, so no unread bytes are overwritten.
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

// How a line splits into fields: 0, or the 1-based number of a field at
// fault and why.
struct SplitFault {
  size_t field = 0;
  const char* what = "";
};

// Splits a line in place into fields: a field in double quotes may hold
// the separator, and "" inside it stands for one quote; only spaces may
// follow its closing quote.
SplitFault split_fields(std::string& line, char separator,
                        std::vector<std::string_view>& fields) {
  // The views point into `line` and hold only until it changes. An empty line gives one empty
  // field, and a separator at the end gives an empty last field: "a," splits into "a" and "".
  fields.clear();
  size_t read = 0;
  for (;;) {
    while (read < line.size() && line[read] == ' ') ++read;
    size_t start = read;
    // `write` stays behind `read`, because the opening quote and one of each doubled pair are
    // skipped, so the copy never overwrites unread text. A field written as "a""b" takes six
    // characters; three are written from `start` on, and the view holds a"b.
    size_t write = read;
    if (read < line.size() && line[read] == '"') {
      ++read;
      for (;;) {
        // The fields stored so far are the ones before this one, so their count plus one is its
        // 1-based number.
        if (read >= line.size()) return {fields.size() + 1, "quote not closed"};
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
      while (read < line.size() && line[read] == ' ') ++read;
      if (read < line.size() && line[read] != separator)
        return {fields.size() + 1,
                "text after the closing quote (a quote inside a quoted "
                "field is written twice: \"\")"};
    } else {
      while (read < line.size() && line[read] != separator) ++read;
      // Unquoted text is not moved, and it keeps its trailing spaces; names and dates are trimmed
      // by the code that takes them.
      write = read;
    }
    fields.push_back(std::string_view(line).substr(start, write - start));
    if (read >= line.size()) return {};
    ++read;  // the separator
  }
}

}  // namespace

// The first comma, semicolon or tab outside quotes decides, so the header "a;b",c is split at
// commas. A doubled quote toggles the state twice and changes nothing. A header with none of the
// three falls back to the comma and is a single column.
char separator_of(std::string_view header) {
  bool quoted = false;
  for (char c : header) {
    if (c == '"') quoted = !quoted;
    if (!quoted && (c == ',' || c == ';' || c == '\t')) return c;
  }
  return ',';
}

// Puts file text into messages. Beyond 60 bytes it is cut and its full size given, so that a huge
// field cannot swamp the message.
std::string quoted_field(std::string_view text) {
  constexpr size_t kLongest = 60;
  std::string out(1, '\'');
  if (text.size() <= kLongest) {
    out.append(text);
  } else {
    // text[cut] is the first byte left out. While it is a continuation byte (10xxxxxx) the cut
    // moves back: with a two-byte character at bytes 59 and 60, it goes from 60 to 59 and the
    // character is dropped whole.
    size_t cut = kLongest;
    // Not inside a UTF-8 sequence.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
      --cut;
    out.append(text.substr(0, cut));
    out += "... (" + std::to_string(text.size()) + " bytes)";
  }
  out += '\'';
  return out;
}

namespace {

// Thrown inside the reader only, and caught where it hands back its result.
struct Failure {
  ReadError error;
};

// What a column holds, and the header names that say so (in any case).
struct Role {
  const char* name;
  unsigned field;  // a BarField, or 0
  // The list ends with nullptr, which role_column() runs up to, so at most five names fit.
  const char* names[6];
};

constexpr Role kRoles[] = {
    {"date", 0, {"date", "<date>", "timestamp", "datetime", nullptr}},
    {"time", 0, {"time", "<time>", nullptr}},
    {"open", 0, {"open", "<open>", nullptr}},
    {"high", qxhost::kHigh, {"high", "<high>", nullptr}},
    {"low", qxhost::kLow, {"low", "<low>", nullptr}},
    {"close", qxhost::kClose, {"close", "<close>", "close/last", nullptr}},
    {"volume",
     qxhost::kVolume,
     {"volume", "<vol>", "<volume>", "vol.", nullptr}},
};
// Indexes into kRoles, to be kept in step with its order. The open needs one because its field is
// 0, as for the date and the time, and role_of() cannot find it.
constexpr size_t kDateRole = 0, kTimeRole = 1, kOpenRole = 2;
// Read as the close where no column has one of the close's names, as news
// sites head it.
constexpr const char* kPriceName = "price";
// A count of trades that terminals write beside the volume.
constexpr const char* kTickVolumeNames[] = {
    "<tickvol>", "tickvol", "tick volume", "tick_volume", "tickvolume"};

// Compares with the role's own name, not with the header spellings: "close" is found, "<close>"
// gives null.
const Role* role_named(std::string_view name) {
  for (const Role& role : kRoles)
    if (equals_ignoring_case(role.name, name)) return &role;
  return nullptr;
}

// Expects one nonzero BarField; a value that no role carries gives the date role, not an error.
const Role& role_of(unsigned field) {
  for (const Role& role : kRoles)
    if (role.field == field) return role;
  return kRoles[0];
}

// `pattern` with every `name` replaced by `value`.
std::string filled(std::string pattern, std::string_view name,
                   std::string_view value) {
  // The search goes on behind the inserted value, so a value that itself contains `name` is not
  // expanded again and the loop ends.
  for (size_t at = pattern.find(name); at != std::string::npos;
       at = pattern.find(name, at + value.size()))
    pattern.replace(at, name.size(), value);
  return pattern;
}

// A pattern like --map ROLE=COLUMN with the role volume gives --map volume=COLUMN; the default
// leaves the word COLUMN standing for the user to fill in.
std::string map_words(const OptionNames& names, std::string_view role,
                      std::string_view column = "COLUMN") {
  return filled(filled(names.map, "ROLE", role), "COLUMN", column);
}

std::string date_format_words(const OptionNames& names, DateForm form) {
  return filled(names.date_format, "FORM", date_form_example(form));
}

// The column names of a header and the roles they play.
class Columns {
 public:
  // Only references are kept, so the header, the choices and the names must outlive this object.
  Columns(const std::vector<std::string>& header,
          const std::vector<ColumnChoice>& choices, const OptionNames& names,
          size_t line)
      : header_(header), choices_(choices), names_(names), line_(line) {}

  // `column` is 1-based, and 0 stands for a fault that belongs to no single column. The file name
  // is left empty because it is not known here; Reader::read_header() adds it on the way out.
  [[noreturn]] void fail(size_t column, std::string message) const {
    throw Failure{ReadError{
        "", line_, column,
        column >= 1 && column <= header_.size() ? header_[column - 1] : "",
        std::move(message)}};
  }
  [[noreturn]] void fail(std::string message) const {
    fail(0, std::move(message));
  }

  // "; the columns are date, close; --map volume=COLUMN reads another"
  std::string columns_and_map(const Role* role) const {
    std::string text = "; the columns are ";
    for (size_t i = 0; i < header_.size(); ++i) {
      if (i > 0) text += ", ";
      text += header_[i].empty() ? "''" : printable_cut(header_[i]);
    }
    if (role) text += "; " + map_words(names_, role->name) + " reads another";
    return text;
  }

  // If a role is chosen more than once, the first choice counts.
  const ColumnChoice* chosen(const Role& role) const {
    for (const ColumnChoice& choice : choices_)
      if (equals_ignoring_case(choice.role, role.name)) return &choice;
    return nullptr;
  }

  // The column that plays `role`: the one --price or --map names, or the
  // one under one of the role's usual names (for the close, else "Price").
  std::optional<size_t> role_column(const Role& role) const {
    // A choice replaces the usual names altogether: when its column is absent the lookup fails,
    // and does not fall back to a column the user did not ask for.
    if (const ColumnChoice* choice = chosen(role)) {
      std::optional<size_t> column = find(choice->column);
      if (!column)
        fail("no " + quoted_field(choice->column) + " column (" +
             map_words(names_, role.name, choice->column) + ")" +
             columns_and_map(nullptr));
      return column;
    }
    // The scan goes on after a match, so a header with both "close" and "<close>" is refused at
    // the second one and neither is picked silently.
    std::optional<size_t> found;
    for (size_t i = 0; i < header_.size(); ++i) {
      for (const char* const* name = role.names; *name; ++name) {
        if (!equals_ignoring_case(header_[i], *name)) continue;
        if (found)
          fail(i + 1, std::string("a second ") + role.name + " column, after " +
                          quoted_field(header_[*found]) + "; " +
                          map_words(names_, role.name) + " picks one");
        found = i;
      }
    }
    // "Price" is tried only after the close's own names, so a header with both Close and Price
    // reads Close.
    if (!found && role.field == qxhost::kClose) return find(kPriceName);
    return found;
  }

  // A tick-volume column beside the volume, or nothing.
  std::optional<size_t> tick_volume_column() const {
    // When several of these columns are present, the order of kTickVolumeNames decides, not the
    // order in the file.
    for (const char* name : kTickVolumeNames)
      if (std::optional<size_t> column = find(name)) return column;
    return std::nullopt;
  }

  // Returns a 0-based index, while fail() takes a 1-based column, hence i + 1. A name that occurs
  // twice is an error, as nothing says which column is meant.
  std::optional<size_t> find(std::string_view name) const {
    std::optional<size_t> found;
    for (size_t i = 0; i < header_.size(); ++i) {
      if (!equals_ignoring_case(header_[i], name)) continue;
      if (found) fail(i + 1, "a second " + quoted_field(name) + " column");
      found = i;
    }
    return found;
  }

 private:
  static std::string printable_cut(std::string_view name) {
    // Borrows the 60-byte cut of quoted_field() and then takes off its outer quotes.
    const std::string cut = quoted_field(name);
    return cut.substr(1, cut.size() - 2);
  }

  const std::vector<std::string>& header_;
  const std::vector<ColumnChoice>& choices_;
  const OptionNames& names_;
  size_t line_;
};

// The dates of the rows read in each form that the first one may be
// written in (01/05/2024: month first or day first), every row checked:
// whether they run one way, and each bar's instant.
class DateOrder {
 public:
  // False when `first` is in no form the reader knows, or not in `named`.
  bool start(std::string_view first, std::optional<DateForm> named) {
    // The first date may fit two forms. Those that pass the `named` filter are packed at the front
    // of readings_, and the other methods look only at the first readings_count_ entries.
    DateForm forms[2];
    const int n = date_forms(first, forms);
    readings_count_ = 0;
    for (int k = 0; k < n; ++k) {
      // Naming the year-first form also admits dates of eight digits; any other named form must
      // match exactly.
      if (named &&
          !(forms[k] == *named || (*named == DateForm::kYearFirst &&
                                   forms[k] == DateForm::kEightDigits)))
        continue;
      readings_[readings_count_++].form = forms[k];
    }
    return readings_count_ > 0;
  }

  // False when no reading takes this row's date.
  // `shown` is the date and time as the messages quote them.
  bool add(std::string_view date, std::string_view time, std::string_view shown,
           size_t line, bool keep) {
    bool any = false;
    int64_t millis[2] = {0, 0};
    for (int k = 0; k < readings_count_; ++k) {
      Reading& r = readings_[k];
      // A reading that has failed on one date stays out for all later rows; the row is refused
      // only when no reading is left.
      if (!r.valid) continue;
      const std::optional<DateKey> key = date_key(r.form, date, time);
      if (!key) {
        r.valid = false;
        continue;
      }
      any = true;
      // The zone is taken from the first row alone.
      if (rows_ == 0 && key->has_offset) zone_ = zone_text(key->offset_nanos);
      const std::pair<int64_t, int64_t> now = instant(*key, r.form);
      // Both directions are followed, so that fault() can tell a file that runs wholly the other
      // way from one with a row out of place. A repeated date is a step neither up nor down, so it
      // can be recorded in both not_up and not_down.
      if (rows_ > 0) {
        const bool repeated = now == r.previous;
        if (now > r.previous)
          ++r.up;
        else if (r.not_up.line == 0)
          r.not_up = step(shown, line, repeated);
        if (now < r.previous)
          ++r.down;
        else if (r.not_down.line == 0)
          r.not_down = step(shown, line, repeated);
      }
      r.previous = now;
      millis[k] = epoch_milliseconds(*key, r.form);
      // A row that will be left out still has its date checked, but its instant is not stored, so
      // that instants and bars stay paired one to one.
      if (keep) r.instants.push_back(millis[k]);
    }
    if (!any) return false;
    // Both readings must be valid here, because the entry of an invalid one is still 0 and would
    // look like a difference. 05/05/2024 is the same day either way and sets nothing; 01/05/2024
    // is 5 January or 1 May, and the first such line is kept.
    if (readings_count_ == 2 && readings_[0].valid && readings_[1].valid &&
        millis[0] != millis[1] && differ_line_ == 0) {
      differ_line_ = line;
      differ_date_ = std::string(shown);
    }
    if (rows_ == 0) {
      first_line_ = line;
      first_date_ = std::string(shown);
    }
    ++rows_;
    // Updated after the loop, because step() takes these two as the row before the current one.
    previous_line_ = line;
    previous_date_.assign(shown);
    return true;
  }

  std::optional<DateForm> form() const {
    for (int k = 0; k < readings_count_; ++k)
      if (readings_[k].valid) return readings_[k].form;
    return std::nullopt;
  }
  std::string_view first_date() const { return first_date_; }
  size_t first_line() const { return first_line_; }

  // Why the dates are refused, or nothing; the chosen reading's instants
  // go to `bars`.
  std::optional<ReadError> finish(Bars& bars, const std::string& name,
                                  const OptionNames& names, bool newest_first,
                                  size_t column, const std::string& header) {
    Reading* chosen = nullptr;
    for (int k = 0; k < readings_count_; ++k)
      if (readings_[k].valid && !chosen) chosen = &readings_[k];
    if (!chosen) return std::nullopt;
    if (differ_line_ != 0)
      return ReadError{
          name, differ_line_, column, header,
          "the date " + quoted_field(differ_date_) +
              " reads month first or day first, and the two readings give "
              "different dates: " +
              date_format_words(names, DateForm::kMonthFirst) + " or " +
              date_format_words(names, DateForm::kDayFirst) + " says which"};
    std::optional<ReadError> error = fault(*chosen, name, names, newest_first);
    if (error) return error;
    // The instants are moved out, so finish() can be called just once for a set of rows.
    bars.instants = std::move(chosen->instants);
    bars.date_form = chosen->form;
    bars.zone = zone_;
    return std::nullopt;
  }

 private:
  struct Step {
    size_t line = 0, previous_line = 0;
    std::string date, previous_date;
    bool repeated = false;
  };
  struct Reading {
    DateForm form = DateForm::kYearFirst;
    bool valid = true;
    std::pair<int64_t, int64_t> previous;  // instant() of the row before
    size_t up = 0, down = 0;               // steps up and down
    Step not_up, not_down;                 // the first step that is not
    std::vector<int64_t> instants;
  };

  // Takes its own copies of the dates, since `date` is a view of a buffer that the next row
  // overwrites.
  Step step(std::string_view date, size_t line, bool repeated) const {
    return Step{line, previous_line_, std::string(date), previous_date_,
                repeated};
  }

  static std::string zone_text(int64_t offset_nanos) {
    // Works in whole minutes and drops the rest. An offset of minus five and a half hours is -330:
    // size is 330, 330 / 60 gives the 5, 330 % 60 / 10 the 3 and 330 % 10 the 0, which makes
    // -05:30. The last digit needs no % 60, as 60 is a multiple of ten.
    const int64_t minutes = offset_nanos / 60000000000;
    const int64_t size = minutes < 0 ? -minutes : minutes;
    char text[8];
    text[0] = minutes < 0 ? '-' : '+';
    text[1] = static_cast<char>('0' + size / 600);
    text[2] = static_cast<char>('0' + size / 60 % 10);
    text[3] = ':';
    text[4] = static_cast<char>('0' + size % 60 / 10);
    text[5] = static_cast<char>('0' + size % 10);
    return std::string(text, 6);
  }

  std::optional<ReadError> fault(const Reading& r, const std::string& name,
                                 const OptionNames& names,
                                 bool newest_first) const {
    // A single date has no direction, and `steps` below would be 0 and equal to the untouched
    // counters.
    if (rows_ < 2) return std::nullopt;
    const size_t steps = rows_ - 1;
    const std::string span = " (" + quoted_field(first_date_) + " on line " +
                             std::to_string(first_line_) + ", " +
                             quoted_field(previous_date_) + " on line " +
                             std::to_string(previous_line_) + ")";
    // When all the steps run the wrong way, the fault lies with the whole file: it is reported
    // without a line and names the option, where the step check below would blame the second row.
    if (!newest_first && r.down == steps)
      return ReadError{name, 0, 0, "",
                       "the dates run from newest to oldest" + span +
                           ": give " + names.newest_first};
    if (newest_first && r.up == steps)
      return ReadError{name, 0, 0, "",
                       names.newest_first +
                           " was given, but the dates run from oldest to "
                           "newest" +
                           span};
    // For mixed rows, the first step that breaks the wanted direction is reported. With none, the
    // dates run strictly one way and are accepted.
    const Step& step = newest_first ? r.not_down : r.not_up;
    if (step.line == 0) return std::nullopt;
    std::string text = "date " + quoted_field(step.date);
    if (step.repeated)
      text += " repeats line " + std::to_string(step.previous_line) +
              (time_column_possible_
                   ? " (if the time of day is in a column of its own, " +
                         map_words(names, "time") + " names it)"
                   : "");
    else
      text += (newest_first ? " comes after " : " comes before ") +
              quoted_field(step.previous_date) + " on line " +
              std::to_string(step.previous_line) + ": the rows must run " +
              (newest_first ? "newest first (" + names.newest_first + ")"
                            : std::string("oldest first"));
    return ReadError{name, step.line, 0, "", std::move(text)};
  }

 public:
  // Set by Reader when there is a date column but no time column. Several bars of one day then
  // repeat their date, and the message about a repeat adds a hint on how to name the time column.
  bool time_column_possible_ = false;

 private:
  Reading readings_[2];
  int readings_count_ = 0;
  size_t rows_ = 0;
  size_t first_line_ = 0, previous_line_ = 0, differ_line_ = 0;
  std::string first_date_, previous_date_, differ_date_, zone_;
};

// One column that a row's value is read from, once per row however many
// uses it has.
struct Slot {
  size_t column = 0;
  bool volume = false;  // K, M and B suffixes read
  // Stays NaN until the column has had a value, so carrying forward into a gap at the top of the
  // file gives NaN.
  float last = std::numeric_limits<float>::quiet_NaN();
  size_t missing_line = 0;  // the first line without a value
};

// Serves one read: read() moves bars_ out at the end, and neither the columns nor the counters are
// reset.
class Reader {
 public:
  // Source is a FILE pointer or a string_view, and its type picks the constructor of LineReader.
  // `name` and `wanted` are held by reference and must outlive the reader.
  template <class Source>
  Reader(Source source, const std::string& name, const ColumnsWanted& wanted)
      : lines_(source), name_(name), wanted_(wanted) {}

  Bars read(std::optional<std::string_view> header = std::nullopt,
            size_t first_line = 1) {
    read_header(header);
    if (header) line_number_ = first_line - 1;
    std::vector<std::string_view> fields;
    while (next_line()) {
      SplitFault split = split_fields(line_, separator_, fields);
      if (split.field != 0) fail(split.field, split.what);
      // add_row() indexes the fields by column without a check of its own, so a row of another
      // length must stop here.
      if (fields.size() != header_size_)
        fail(std::to_string(fields.size()) + " fields, but the header has " +
             std::to_string(header_size_));
      add_row(fields);
    }
    if (lines_.failed()) fail("read error");
    // rows_ also counts the rows left out, which tells a file whose rows all had gaps from one
    // that has no rows.
    if (bars_.records.empty())
      fail(rows_ > 0 ? "no bars: every row has a missing value, and rows "
                       "with one are left out"
                     : "no bars after the header");
    if (date_ || time_) {
      // Has to come before reverse(), as it is finish() that puts the instants into bars_.
      std::optional<ReadError> order = order_.finish(
          bars_, name_, wanted_.names, wanted_.newest_first,
          (date_ ? *date_ : *time_) + 1, header_[date_ ? *date_ : *time_]);
      if (order) throw Failure{std::move(*order)};
    }
    // Has to come before reverse() too: it pairs tick_volumes_ with the records by index, and
    // tick_volumes_ is not reversed.
    choose_volume();
    for (const auto& [field, slot] : fields_) {
      if (field == qxhost::kClose)
        bars_.close_missing_line = slots_[slot].missing_line;
      // Entry k belongs to the field whose bit is 1 << k. The open has no bit, so it takes entry 4
      // below.
      for (size_t k = 0; k < 4; ++k)
        if (field == 1u << k)
          bars_.field_missing_line[k] = slots_[slot].missing_line;
    }
    if (open_) bars_.field_missing_line[4] = slots_[*open_].missing_line;
    for (size_t slot : series_)
      bars_.series_missing_line.push_back(slots_[slot].missing_line);
    bars_.missing_policy = wanted_.missing;
    if (wanted_.newest_first) reverse();
    return std::move(bars_);
  }

 private:
  [[noreturn]] void fail(std::string message) const {
    throw Failure{ReadError{name_, line_number_, 0, "", std::move(message)}};
  }
  // `column` is 1-based and must not be 0. It gets no name when it lies beyond the header or when
  // the header has not been stored yet.
  [[noreturn]] void fail(size_t column, std::string message) const {
    throw Failure{ReadError{
        name_, line_number_, column,
        column <= header_.size() ? header_[column - 1] : std::string(),
        std::move(message)}};
  }

  // The next line that is not blank.
  bool next_line() {
    // Hands out the row that read_three_row_header() looked at and put back; line_ still holds it,
    // and it gets its own number again.
    if (pending_) {
      pending_ = false;
      line_number_ = pending_line_;
      return true;
    }
    while (lines_.next(line_)) {
      // Blank lines are skipped but counted, so that the numbers in messages match the file.
      ++line_number_;
      if (!trim(line_).empty()) return true;
    }
    // At the end the number goes one past the last line, which is where a complaint about missing
    // rows then points.
    ++line_number_;
    return false;
  }

  void split_header(std::vector<std::string_view>& fields) {
    SplitFault split = split_fields(line_, separator_, fields);
    if (split.field != 0) fail(split.field, split.what);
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
    // Tested before the NUL bytes, which UTF-16 text usually holds as well, so that the message
    // can name the encoding outright.
    if (line_.compare(0, 2, "\xFF\xFE") == 0 ||
        line_.compare(0, 2, "\xFE\xFF") == 0)
      throw Failure{
          ReadError{name_, 0, 0, "",
                    "UTF-16 text (by its byte-order mark): save it as UTF-8"}};
    if (line_.find('\0') != std::string::npos)
      fail("holds NUL bytes: UTF-16 or binary? save it as UTF-8 text");
    // Left in place, the UTF-8 mark would be part of the first column's name, and that column
    // would match no role.
    if (line_.compare(0, 3, "\xEF\xBB\xBF") == 0) line_.erase(0, 3);
    separator_ = separator_of(line_);
    // With semicolons between the fields the comma is free to be the decimal mark, so it is turned
    // on without being asked for. The format must be complete before looks_like_data(), which
    // parses the header fields with it.
    format_.decimal_comma = wanted_.decimal_comma || separator_ == ';';
    format_.dot_also_decimal = !wanted_.decimal_comma && !wanted_.thousands;
    format_.thousands = wanted_.thousands;
    format_.currency = true;
    std::vector<std::string_view> fields;
    split_header(fields);
    header_size_ = fields.size();
    // The names are copied because the views point into line_, which read_three_row_header()
    // overwrites with the next line.
    for (std::string_view field : fields)
      header_.push_back(std::string(trim(field)));
    // Skipped for a header given apart, as next_line() would then take its second and third line
    // from the rows.
    if (!given && !header_.empty() && equals_ignoring_case(header_[0], "price"))
      read_three_row_header();
    if (looks_like_data())
      fail(std::string("the first row looks like data, not column names: is "
                       "the header missing? (") +
           kColumnNames + ")");

    const Columns columns(header_, wanted_.choices, wanted_.names,
                          line_number_);
    try {
      find_columns(columns);
    } catch (Failure& failure) {
      failure.error.file = name_;
      throw;
    }
  }

  // Price,Close,High,... / Ticker,XYZ,XYZ,... / Date,,,...: the column
  // names, the ticker of each column, then a row naming the date column.
  void read_three_row_header() {
    std::vector<std::string_view> fields;
    if (!next_line()) return;
    // Split in a copy, because split_fields() rewrites its text and line_ must stay intact in case
    // it is a row of data.
    std::string second = line_;
    if (split_fields(second, separator_, fields).field != 0 || fields.empty() ||
        !equals_ignoring_case(trim(fields[0]), "ticker")) {
      pending_ = true;  // a row of data under a column named Price
      pending_line_ = line_number_;
      line_number_ = 1;
      return;
    }
    std::vector<std::string> tickers;
    // Each ticker is listed once and blanks are ignored, so Ticker,XYZ,XYZ counts as one ticker
    // and passes.
    for (size_t i = 1; i < fields.size(); ++i) {
      const std::string ticker(trim(fields[i]));
      if (!ticker.empty() &&
          std::find(tickers.begin(), tickers.end(), ticker) == tickers.end())
        tickers.push_back(ticker);
    }
    const std::string what = "a header of three rows (Price, Ticker and Date)";
    if (tickers.size() > 1) {
      std::string list;
      for (size_t k = 0; k < tickers.size() && k < 5; ++k)
        list += (k ? ", " : "") + quoted_field(tickers[k]);
      if (tickers.size() > 5) list += ", ...";
      fail(what + " of " + std::to_string(tickers.size()) + " tickers (" +
           list +
           "): one ticker's bars are read at a time; download or save each "
           "ticker to a file of its own");
    }
    if (!next_line()) fail(what + " without its third row (Date,,,...)");
    split_header(fields);
    // The row must have as many fields as the header, a name in the first and blanks in the
    // others; anything else could be a row of data, which would be lost if it were taken for a
    // header.
    bool date_row = fields.size() == header_size_ && !trim(fields[0]).empty();
    for (size_t i = 1; i < fields.size() && date_row; ++i)
      date_row = trim(fields[i]).empty();
    if (!date_row)
      fail(what +
           ": the third row must name the date column and nothing "
           "else (Date,,,...)");
    // The name from the third row replaces "Price", which lets the first column be found as the
    // date.
    header_[0] = std::string(trim(fields[0]));
  }

  void find_columns(const Columns& columns) {
    date_ = columns.role_column(kRoles[kDateRole]);
    time_ = columns.role_column(kRoles[kTimeRole]);
    if (date_ && time_)
      bars_.date_header = "date time";
    else if (date_ || time_)
      bars_.date_header = date_ ? "date" : "time";
    order_.time_column_possible_ = date_ && !time_;

    unsigned wanted_fields = 0;
    for (const Need& need : wanted_.fields) wanted_fields |= need.field;
    // Needs are checked before any slot is made, so that the message can say who reads the missing
    // column.
    for (const Need& need : wanted_.fields) {
      if (!columns.role_column(role_of(need.field)))
        columns.fail(std::string("no ") + role_of(need.field).name +
                     " column (" + need.by + " reads it)" +
                     columns.columns_and_map(&role_of(need.field)));
    }
    for (unsigned field :
         {qxhost::kHigh, qxhost::kLow, qxhost::kClose, qxhost::kVolume}) {
      // The close is in the output; other columns no export reads are
      // not read.
      if (!(wanted_fields & field) && field != qxhost::kClose &&
          !wanted_.every_role)
        continue;
      if (std::optional<size_t> column = columns.role_column(role_of(field))) {
        fields_.push_back({field, slot_of(*column, field == qxhost::kVolume)});
        bars_.fields_read |= field;
      }
    }
    if (std::optional<size_t> close =
            columns.role_column(role_of(qxhost::kClose))) {
      bars_.has_close = true;
      // A column the user chose appears under its own header name, one found by its usual names
      // simply as "close".
      bars_.close_header =
          columns.chosen(role_of(qxhost::kClose)) ? header_[*close] : "close";
    }
    if (wanted_.every_role)
      if (std::optional<size_t> open = columns.role_column(kRoles[kOpenRole]))
        open_ = slot_of(*open, false);
    for (const Need& need : wanted_.series) {
      // A series that names a role, such as volume, follows the same header names and choices as
      // the bar fields; any other name is looked up in the header as it stands.
      const Role* role = role_named(need.column);
      std::optional<size_t> column =
          role ? columns.role_column(*role) : columns.find(need.column);
      if (!column)
        columns.fail("no " + quoted_field(need.column) + " column (" + need.by +
                     " reads it)" + columns.columns_and_map(nullptr));
      series_.push_back(
          slot_of(*column, role && role->field == qxhost::kVolume));
    }
    bars_.series.resize(series_.size());
    // A tick volume is read beside a volume that some use reads, in case
    // the volume is zero throughout.
    if (!columns.chosen(role_of(qxhost::kVolume)))
      if (std::optional<size_t> volume =
              columns.role_column(role_of(qxhost::kVolume)))
        for (size_t k = 0; k < slots_.size(); ++k)
          if (slots_[k].column == *volume)
            if (std::optional<size_t> tick = columns.tick_volume_column()) {
              // Kept as an index, since slot_of() may grow slots_ and move its elements. From here
              // on the tick volume is a slot like the others: it is parsed on each row and its
              // gaps count as missing values.
              volume_slot_ = k;
              tick_volume_ = slot_of(*tick, true);
              break;
            }
    // values_ and slot_order_ are sized to slots_, so no slot may be added after this.
    values_.resize(slots_.size());
    // Each row's fields are read left to right: the first bad one is the
    // one reported.
    for (size_t k = 0; k < slots_.size(); ++k) slot_order_.push_back(k);
    std::sort(slot_order_.begin(), slot_order_.end(),
              [this](size_t a, size_t b) {
                return slots_[a].column < slots_[b].column;
              });
  }

  // Uses of the same column share a slot, so its field is parsed once per row and a gap in it is
  // counted once. The `volume` flag of the first request stays in force.
  size_t slot_of(size_t column, bool volume) {
    for (size_t k = 0; k < slots_.size(); ++k)
      if (slots_[k].column == column) return k;
    slots_.push_back(Slot{column, volume});
    return slots_.size() - 1;
  }

  static constexpr const char* kColumnNames =
      "the first line names the columns, such as date, open, high, low, "
      "close, volume";

  // Every field of the header reads as a number or a date.
  bool looks_like_data() const {
    // One field that is neither a number nor a date is enough to take the line for a header.
    for (const std::string& field : header_) {
      float number;
      DateForm forms[2];
      if (parse_number(field, format_, number) != NumberStatus::kOk &&
          date_forms(field, forms) == 0)
        return false;
    }
    return true;
  }

  // The value of a field; sets `missing` for one the source did not have.
  float number(std::string_view field, const Slot& slot, bool& missing) {
    float value = 0.0f;
    const NumberStatus status = slot.volume
                                    ? parse_volume(field, format_, value)
                                    : parse_number(field, format_, value);
    const size_t column = slot.column + 1;
    switch (status) {
      case NumberStatus::kOk:
        return value;
      case NumberStatus::kOutOfRange:
        fail(column,
             "out of the single-precision range: " + quoted_field(trim(field)));
      case NumberStatus::kBadGrouping:
        fail(column, "not a number: " + quoted_field(trim(field)) + " (with " +
                         wanted_.names.thousands +
                         ", digits before the decimal mark are grouped in "
                         "threes: 1,234,567.5)");
      case NumberStatus::kNotANumber:
        break;
    }
    // Asked only for text that did not parse, so a field that reads as a number is never taken for
    // a missing value.
    if (is_missing_value(field)) {
      if (wanted_.missing == Missing::kError)
        fail(column, "missing value " + quoted_field(trim(field)) + " (" +
                         wanted_.names.missing_error + ")");
      missing = true;
      return std::numeric_limits<float>::quiet_NaN();
    }
    std::string text = "not a number: " + quoted_field(trim(field));
    // A second try with grouping turned on, only to improve the message: if 1,234.5 would read
    // that way, the option is named. The parsed value is not used, as fail() throws in either
    // case.
    NumberFormat grouped = format_;
    grouped.thousands = true;
    grouped.dot_also_decimal = false;
    if (!format_.thousands &&
        parse_number(field, grouped, value) == NumberStatus::kOk)
      text += " (digits grouped in threes: " + wanted_.names.thousands +
              " reads them)";
    fail(column, text);
  }

  void add_row(const std::vector<std::string_view>& fields) {
    if (bars_.records.size() >= 0x7FFFFFFF) fail("more bars than 2^31 - 1");
    ++rows_;
    size_t missing_here = 0;
    for (size_t k : slot_order_) {
      Slot& slot = slots_[k];
      bool missing = false;
      float value = number(fields[slot.column], slot, missing);
      if (missing) {
        ++missing_here;
        if (slot.missing_line == 0) slot.missing_line = line_number_;
        if (wanted_.missing == Missing::kPrevious) value = slot.last;
      } else {
        slot.last = value;
      }
      values_[k] = value;
    }
    // Values and rows are counted apart: a row with two gaps adds 2 to `missing` and 1 to
    // missing_line_count. Only the first three line numbers are kept.
    if (missing_here > 0) {
      bars_.missing += missing_here;
      ++bars_.missing_line_count;
      if (bars_.missing_lines.size() < 3)
        bars_.missing_lines.push_back(line_number_);
    }
    const bool keep = missing_here == 0 || wanted_.missing != Missing::kDrop;
    const std::string_view date = date_ ? trim(fields[*date_]) : "";
    const std::string_view time = time_ ? trim(fields[*time_]) : "";
    // Runs for rows that are left out as well, so a bad date is reported even there. A time column
    // on its own stands in for the date.
    if (date_ || time_)
      check_date(date_ ? date : time, date_ ? time : "", keep);
    if (!keep) return;

    BarRecord bar{};
    for (const auto& [field, slot] : fields_) {
      const float value = values_[slot];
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
    // From here on each list with one entry per bar gets its entry, and a row left out has added
    // to none of them; choose_volume() and reverse() rely on equal lengths.
    bars_.records.push_back(bar);
    for (size_t k = 0; k < series_.size(); ++k)
      bars_.series[k].push_back(values_[series_[k]]);
    if (open_) bars_.open.push_back(values_[*open_]);
    if (tick_volume_) {
      volumes_.push_back(values_[volume_slot_]);
      tick_volumes_.push_back(values_[*tick_volume_]);
    }
    // The date texts lie end to end in one string, and date_end marks where each stops: two dates
    // of ten characters give 10 and 20. Without date columns each bar still gets an end, and its
    // text is empty.
    bars_.date_text += date;
    if (date_ && time_) bars_.date_text += ' ';
    bars_.date_text += time;
    bars_.date_end.push_back(bars_.date_text.size());
  }

  // Every row's date is read, in the form of the first.
  void check_date(std::string_view date, std::string_view time, bool keep) {
    const size_t column = (date_ ? *date_ : *time_) + 1;
    // The buffer is a member so that its memory is reused from row to row.
    std::string& shown = shown_;
    shown.assign(date);
    if (!time.empty()) {
      shown += ' ';
      shown += time;
    }
    // add_row() has already raised rows_, so 1 is the first row, and it sets the form even if it
    // is left out for a missing value.
    if (rows_ == 1) {
      if (!order_.start(date, wanted_.date_form)) {
        if (wanted_.date_form)
          fail(column,
               quoted_field(shown) + " is not a date of the form " +
                   date_format_words(wanted_.names, *wanted_.date_form));
        fail(column, quoted_field(shown) +
                         " is not a date (such as 2024-01-05, 01/05/2024 or "
                         "Dec 31, 2025): " +
                         filled(wanted_.names.date_format, "FORM", "...") +
                         " names its form; only a file without a date column "
                         "is read in the order given");
      }
    }
    // On the first row the date has already matched a form, so a failure there is put down to a
    // date and time that cannot be read together; later rows are compared with the first.
    if (!order_.add(date, time, shown, line_number_, keep)) {
      if (rows_ == 1)
        fail(column, quoted_field(shown) +
                         " is not a date with a time of "
                         "day that can be read");
      fail(column, quoted_field(shown) + " is not a date of the form of line " +
                       std::to_string(order_.first_line()) + " (" +
                       quoted_field(order_.first_date()) +
                       "): every row's date must be a valid date of one form");
    }
  }

  // A volume column of zeros throughout, beside a tick volume with data:
  // the tick volume is the volume.
  void choose_volume() {
    if (!tick_volume_) return;
    // v == v is false for NaN, so gaps do not count as data.
    auto has_data = [](float v) { return v == v && v != 0.0f; };
    // Volumes of 0, 0, 0 beside tick volumes of 12, 7, 9 are replaced; a single nonzero volume
    // keeps the column, and a tick volume without data replaces nothing.
    if (std::any_of(volumes_.begin(), volumes_.end(), has_data) ||
        std::none_of(tick_volumes_.begin(), tick_volumes_.end(), has_data))
      return;
    const size_t volume_column = slots_[volume_slot_].column;
    // The bar's volume and any series read from the same slot are replaced alike, so that they
    // cannot disagree.
    for (const auto& [field, slot] : fields_)
      if (slot == volume_slot_)
        for (size_t i = 0; i < bars_.records.size(); ++i)
          bars_.records[i].volume = tick_volumes_[i];
    for (size_t k = 0; k < series_.size(); ++k)
      if (series_[k] == volume_slot_) bars_.series[k] = tick_volumes_;
    const size_t tick = slots_[*tick_volume_].column;
    bars_.warnings.push_back(
        name_ + ": column " + std::to_string(volume_column + 1) + " (" +
        header_[volume_column] +
        ") is zero throughout: the volume is read "
        "from column " +
        std::to_string(tick + 1) + " (" + header_[tick] + ") instead (" +
        map_words(wanted_.names, "volume") + " picks the column)");
  }

  // Turns newest-first rows into the oldest-first order of the bars.
  void reverse() {
    std::reverse(bars_.records.begin(), bars_.records.end());
    for (std::vector<float>& series : bars_.series)
      std::reverse(series.begin(), series.end());
    std::reverse(bars_.open.begin(), bars_.open.end());
    std::reverse(bars_.instants.begin(), bars_.instants.end());
    std::string dates;
    dates.reserve(bars_.date_text.size());
    std::vector<size_t> ends;
    ends.reserve(bars_.date_end.size());
    // The dates are copied from last to first, as turning the string round would reverse their
    // characters. bars_.date() is still called on the old layout, so date_text and date_end are
    // replaced only after the loop.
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
  bool pending_ = false;  // line_ is a row not yet handed out
  size_t pending_line_ = 0;
  size_t line_number_ = 0;
  size_t rows_ = 0;
  char separator_ = ',';
  NumberFormat format_;
  size_t header_size_ = 0;
  std::vector<std::string> header_;
  std::optional<size_t> date_, time_;
  std::vector<Slot> slots_;
  std::vector<float> values_;                        // this row's, by slot
  std::vector<std::pair<unsigned, size_t>> fields_;  // bar field, slot
  std::vector<size_t> series_;                       // slot of each series
  std::vector<size_t> slot_order_;                   // by column
  std::optional<size_t> open_, tick_volume_;         // slots
  size_t volume_slot_ = 0;
  std::vector<float> volumes_, tick_volumes_;  // beside a tick volume
  DateOrder order_;
  std::string shown_;  // this row's date and time
  Bars bars_;
};

}  // namespace

RolesResult find_roles(const std::vector<std::string>& names,
                       const std::vector<ColumnChoice>& choices,
                       const OptionNames& option_names,
                       const std::vector<std::string>& only) {
  RolesResult result;
  try {
    const Columns columns(names, choices, option_names, 1);
    const auto column_of = [&](const Role& role) -> std::optional<size_t> {
      // A role outside `only` is not looked up, so a doubled column for it raises no error. An
      // empty `only` asks for all roles, and a role with a choice of its own is always looked up.
      bool wanted = only.empty() || columns.chosen(role);
      for (const std::string& name : only)
        wanted = wanted || equals_ignoring_case(name, role.name);
      if (!wanted) return std::nullopt;
      return columns.role_column(role);
    };
    Roles& r = result.roles;
    r.date = column_of(kRoles[kDateRole]);
    r.time = column_of(kRoles[kTimeRole]);
    r.open = column_of(kRoles[kOpenRole]);
    r.high = column_of(role_of(qxhost::kHigh));
    r.low = column_of(role_of(qxhost::kLow));
    r.close = column_of(role_of(qxhost::kClose));
    r.volume = column_of(role_of(qxhost::kVolume));
  } catch (Failure& failure) {
    // The names came as a list, not from a line of a file, so the 1 given to Columns is cleared
    // and message() prints no line.
    failure.error.line = 0;
    result.error = std::move(failure.error);
  }
  return result;
}

namespace {

// Only a Failure becomes an error result; other exceptions, such as running out of memory, pass
// through to the caller. After a Failure, `bars` keeps its default state.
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

// Gives, for example, "column 3 (close): not a number: 'x'"; without a column the text stands
// alone.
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

// Reads from the file's current position to its end and leaves closing it to the caller.
ReadResult read_bars(std::FILE* file, const std::string& name,
                     const ColumnsWanted& wanted) {
  return read_with(file, name, wanted);
}

ReadResult read_bars(std::string_view text, const std::string& name,
                     const ColumnsWanted& wanted) {
  return read_with(text, name, wanted);
}

// For a header kept apart from its rows: `first_line` is the number of the first row in its
// source, so that messages point to the right line.
ReadResult read_bars(std::string_view header, std::string_view rows,
                     const std::string& name, const ColumnsWanted& wanted,
                     size_t first_line) {
  return read_with(rows, name, wanted, header, first_line);
}

// The same with the rows in an open file, which is read from its current position; a header line
// still ahead of that position would be taken for a row.
ReadResult read_bars(std::string_view header, std::FILE* rows,
                     const std::string& name, const ColumnsWanted& wanted,
                     size_t first_line) {
  return read_with(rows, name, wanted, header, first_line);
}

std::string missing_values_warning(const Bars& bars, const std::string& name) {
  if (bars.missing == 0) return "";
  const char* what = bars.missing_policy == Missing::kPrevious
                         ? " carried forward from the row before (line"
                     : bars.missing_policy == Missing::kDrop
                         ? ", their rows left out (line"
                         : " read as NaN (line";
  std::string text =
      name + ": " + std::to_string(bars.missing) +
      (bars.missing == 1 ? " missing value" : " missing values") + what;
  // Completes the word "line" that ends `what`, so this must come before the numbers are added.
  if (bars.missing_lines.size() > 1) text += 's';
  for (size_t k = 0; k < bars.missing_lines.size(); ++k)
    text += (k == 0 ? " " : ", ") + std::to_string(bars.missing_lines[k]);
  return text +
         (bars.missing_line_count > bars.missing_lines.size() ? ", ...)" : ")");
}

}  // namespace qxreader
