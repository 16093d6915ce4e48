// Text helpers shared by the command line and the writers, and the error
// that every bad input raises.
#pragma once

#include <string>
#include <string_view>

#include "host/indicators.h"
#include "reader/numbers.h"

namespace qxcalc {

// A bad input: the message is one line, naming the file, line and column
// (or the argument) at fault. The tool prints it and exits with status 2.
struct InputError {
  std::string message;
};

using qxhost::equals_ignoring_case;
using qxreader::is_missing_value;
using qxreader::NumberFormat;
using qxreader::NumberStatus;
using qxreader::parse_float;
using qxreader::parse_number;
using qxreader::trim;

// Shortest text that reads back as exactly the same float ("nan", "-nan",
// "inf" and "-inf" for the special values). Appends to `out`.
void append_float(std::string& out, float value);

// A CSV field, quoted when it holds a comma, a quote or a line break.
void append_csv_field(std::string& out, std::string_view text);

// Text for a message on a terminal: UTF-8 as it is, every other byte and
// every control character as \xNN.
std::string printable(std::string_view text);

}  // namespace qxcalc
