// Reads bars from CSV text: a header row naming the columns, then one bar
// per row, oldest first unless the file says otherwise. The one reading of
// bars for qxcalc, the Python package and the web page.
#pragma once

#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "interface/calc_request.h"
#include "reader/dates.h"

namespace qxreader {

// A column that must be present, and what needs it (for the message).
struct Need {
  unsigned field = 0;  // a BarField, for a bar field
  std::string column;  // the column's name, for a series
  std::string by;
};

// A role (date, time, open, high, low, close, volume) read from a column
// named on the command line instead of the usual names.
struct ColumnChoice {
  std::string role;
  std::string column;
};

// What a row with a missing value (empty, null, NA, N/A, -) gives.
enum class Missing {
  kNaN,       // NaN in that field
  kPrevious,  // the value of the row before (NaN before the first value)
  kDrop,      // no bar: the row is left out
  kError,     // a refusal
};

// How a front end spells each choice, for the messages: qxcalc's flags by
// default, a keyword argument or a control elsewhere. In `map`, ROLE and
// COLUMN stand for the role and the column; in `date_format`, FORM for a
// form such as %d/%m/%Y.
struct OptionNames {
  std::string newest_first = "--newest-first";
  std::string map = "--map ROLE=COLUMN";
  std::string date_format = "--date-format FORM";
  std::string missing_error = "--strict";
  std::string thousands = "--thousands";
};

struct ColumnsWanted {
  std::vector<Need> fields;   // bar fields that must be present
  std::vector<Need> series;   // further columns read as series, in order
  bool newest_first = false;  // the rows run from newest to oldest
  std::vector<ColumnChoice> choices;  // --price, --map
  Missing missing = Missing::kNaN;
  bool decimal_comma = false;  // ',' is the decimal mark
  bool thousands = false;      // digits may be grouped
  // The form of the dates where 01/05/2024 could be either.
  std::optional<DateForm> date_form;
  // Also every bar field and the open that the file has, where present.
  bool every_role = false;
  OptionNames names;
};

struct Bars {
  std::vector<BarRecord> records;  // oldest first; absent fields hold 0
  std::string date_header;         // "date", "time", "date time" or ""
  std::string date_text;           // the date of every bar, run together
  std::vector<size_t> date_end;    // end of bar i's date in date_text
  bool has_close = false;
  std::string close_header;  // "close", or the column read as the close
  unsigned fields_read = 0;  // the BarFields read from the file
  std::vector<float> open;   // with ColumnsWanted::every_role, if present
  std::vector<std::vector<float>> series;  // one per ColumnsWanted::series
  // Each bar's date as milliseconds since 1970-01-01 00:00 UTC (a date
  // without an offset counted as UTC; a time alone, into day 0), when the
  // file has a date or time column; `zone` the first date's offset from
  // UTC ("+01:00", "+00:00" for Z), or "" where the dates give none.
  std::vector<int64_t> instants;
  std::optional<DateForm> date_form;
  std::string zone;

  Missing missing_policy = Missing::kNaN;
  size_t missing = 0;                       // missing fields
  size_t missing_line_count = 0;            // lines that have one
  std::vector<size_t> missing_lines;        // the first few of those lines
  size_t close_missing_line = 0;            // the first with no close, or 0
  std::vector<size_t> series_missing_line;  // the same for each series
  // The same for each column read as a bar field, in the order high, low,
  // close, volume, open.
  std::array<size_t, 5> field_missing_line = {};
  std::vector<std::string> warnings;  // "bars.csv: ..." lines

  std::string_view date(size_t i) const {
    size_t begin = i == 0 ? 0 : date_end[i - 1];
    return std::string_view(date_text).substr(begin, date_end[i] - begin);
  }
};

// The separator of a header row: its first comma, semicolon or tab outside
// quotes.
char separator_of(std::string_view header);

// Why a text could not be read as bars: where, and what is wrong there.
struct ReadError {
  std::string file;         // the name given for messages
  size_t line = 0;          // 1-based; 0 for a fault of the whole text
  size_t column = 0;        // 1-based; 0 when no one column is at fault
  std::string column_name;  // the header of that column, or ""
  std::string text;         // what is wrong, and what to do about it

  // "column 3 (close): not a number: 'x'", or the text alone.
  std::string located_text() const;
  // "bars.csv:7: column 3 (close): not a number: 'x'".
  std::string message() const;
};

// The bars, or why there are none.
struct ReadResult {
  Bars bars;
  std::optional<ReadError> error;
};

// `name` is the file name for messages ("-" for standard input). Throws
// nothing but std::bad_alloc.
ReadResult read_bars(std::FILE* file, const std::string& name,
                     const ColumnsWanted& wanted);
// The same from text held in memory.
ReadResult read_bars(std::string_view text, const std::string& name,
                     const ColumnsWanted& wanted);
// Rows without their header, such as one symbol's rows of a longer file:
// `header` is the file's first line, `first_line` the line number of the
// first line of `rows`, for messages.
ReadResult read_bars(std::string_view header, std::string_view rows,
                     const std::string& name, const ColumnsWanted& wanted,
                     size_t first_line);
ReadResult read_bars(std::string_view header, std::FILE* rows,
                     const std::string& name, const ColumnsWanted& wanted,
                     size_t first_line);

// "bars.csv: 3 missing values read as NaN (lines 4, 7, 9)", or empty.
std::string missing_values_warning(const Bars& bars, const std::string& name);

// A field quoted for a message, cut to a readable length: 'abc'.
std::string quoted_field(std::string_view text);

// The column roles that a list of column names gives, as the reader finds
// them (with `choices` as --price and --map give them): the index of each
// role's column in `names`, or nothing; a refusal where a role has two
// columns or a chosen column is missing. With `only` given, the roles
// outside it that no choice names are not looked for (nor refused).
struct Roles {
  std::optional<size_t> date, time, open, high, low, close, volume;
};
struct RolesResult {
  Roles roles;
  std::optional<ReadError> error;
};
RolesResult find_roles(const std::vector<std::string>& names,
                       const std::vector<ColumnChoice>& choices,
                       const OptionNames& option_names = {},
                       const std::vector<std::string>& only = {});

}  // namespace qxreader
