// Text helpers shared by the command line, the CSV reader and the writers,
// and the error that every bad input raises.
#pragma once

#include <string>
#include <string_view>

#include "host/indicators.h"

namespace qxcalc {

// A bad input: the message is one line, naming the file, line and column
// (or the argument) at fault. The tool prints it and exits with status 2.
struct InputError {
  std::string message;
};

using qxhost::equals_ignoring_case;

std::string_view trim(std::string_view text);

enum class NumberStatus { kOk, kNotANumber, kOutOfRange };

// How the numbers of a file are written.
struct NumberFormat {
  bool decimal_comma = false;     // ',' is the decimal mark
  bool dot_also_decimal = false;  // with decimal_comma: '.' may be one too
  bool thousands = false;         // ',' or '.' (the other mark), ' ', '\''
                                  // may group the digits
  bool currency = false;          // a leading $, €, £ or ¥ is dropped
};

// Reads the whole of `text` as a single-precision number, rounded once from
// its decimal value: an optional sign, digits with an optional point and
// exponent, or nan / inf. Surrounding spaces are allowed. A value too
// small for the smallest subnormal rounds to zero of its sign, as a float
// does; only a value beyond the largest float is out of range.
NumberStatus parse_float(std::string_view text, float& value);
NumberStatus parse_number(std::string_view text, const NumberFormat& format,
                          float& value);

// An empty field, null, NA, N/A or - (in any case): a value the source
// did not have.
bool is_missing_value(std::string_view text);

// Shortest text that reads back as exactly the same float ("nan", "-nan",
// "inf" and "-inf" for the special values). Appends to `out`.
void append_float(std::string& out, float value);

// Fixed-point text with `decimals` digits after the point, for drawing.
void append_fixed(std::string& out, double value, int decimals);

// A CSV field, quoted when it holds a comma, a quote or a line break.
void append_csv_field(std::string& out, std::string_view text);

// Text for a message on a terminal: UTF-8 as it is, every other byte and
// every control character as \xNN.
std::string printable(std::string_view text);

}  // namespace qxcalc
