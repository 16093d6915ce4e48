// Numbers as files of bars write them: the decimal mark, digit grouping,
// currency signs and the words for a missing value.
#pragma once

#include <string>
#include <string_view>

#include "host/indicators.h"

namespace qxreader {

using qxhost::equals_ignoring_case;

std::string_view trim(std::string_view text);

enum class NumberStatus {
  kOk,
  kNotANumber,
  kOutOfRange,
  kBadGrouping,  // grouped digits not in threes
};

// How the numbers of a file are written.
struct NumberFormat {
  bool decimal_comma = false;     // ',' is the decimal mark
  bool dot_also_decimal = false;  // with decimal_comma: '.' may be one too
  bool thousands = false;         // ',' or '.' (the other mark), ' ', '\'',
                                  // a no-break space may group the digits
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

// A volume as news sites write it, or a number: 1.28M, 850.5K, 2.1B,
// rounded once from the decimal value they write (1.28M is the float
// nearest to 1,280,000).
NumberStatus parse_volume(std::string_view text, const NumberFormat& format,
                          float& value);

// An empty field, null, NA, N/A or - (in any case): a value the source
// did not have.
bool is_missing_value(std::string_view text);

}  // namespace qxreader
