// Reads bars from CSV text: a header row naming the columns, then one bar
// per row, oldest first unless the file says otherwise.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "interface/calc_request.h"

namespace qxcalc {

// A column that must be present, and what needs it (for the message).
struct Need {
  unsigned field = 0;  // a BarField, for a bar field
  std::string column;  // the column's name, for a series
  std::string by;
};

struct ColumnsWanted {
  std::vector<Need> fields;   // bar fields that must be present
  std::vector<Need> series;   // further columns read as series, in order
  bool newest_first = false;  // the rows run from newest to oldest
};

struct Bars {
  std::vector<BarRecord> records;  // oldest first; absent fields hold 0
  std::string date_header;         // "date", "time", "date time" or ""
  std::string date_text;           // the date of every bar, run together
  std::vector<size_t> date_end;    // end of bar i's date in date_text
  bool has_close = false;
  std::vector<std::vector<float>> series;  // one per ColumnsWanted::series

  std::string_view date(size_t i) const {
    size_t begin = i == 0 ? 0 : date_end[i - 1];
    return std::string_view(date_text).substr(begin, date_end[i] - begin);
  }
};

// The separator of a header row: its first comma, semicolon or tab outside
// quotes.
char separator_of(std::string_view header);

// `name` is the file name for messages ("-" for standard input). A bad
// input raises InputError.
Bars read_bars(std::FILE* file, const std::string& name,
               const ColumnsWanted& wanted);
// The same from text held in memory.
Bars read_bars(std::string_view text, const std::string& name,
               const ColumnsWanted& wanted);

}  // namespace qxcalc
