#include "reader/numbers.h"

#include <cctype>
#include <charconv>
#if !defined(__cpp_lib_to_chars)
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#endif

namespace qxreader {
namespace {

#if defined(__cpp_lib_to_chars)
// Whether a syntactically valid number that from_chars found out of range
// is below the smallest subnormal rather than above the largest float: the
// decimal exponent of its first significant digit is negative.
bool underflows(std::string_view text) {
  size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  long integer_digits = 0, fraction_digits = 0;
  long first = 0;  // decimal exponent of the first significant digit
  bool significant = false, seen_point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.') {
      seen_point = true;
      continue;
    }
    if (c < '0' || c > '9') break;
    if (seen_point)
      ++fraction_digits;
    else
      ++integer_digits;
    if (!significant && c != '0') {
      significant = true;
      first = seen_point ? -fraction_digits : integer_digits;
    }
  }
  if (!significant) return true;
  // An integer digit's exponent counts from the last one.
  if (first > 0) first = integer_digits - first;
  long exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    const bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    for (; i < text.size() && exponent < 100000; ++i)
      exponent = exponent * 10 + (text[i] - '0');
    if (negative) exponent = -exponent;
  }
  return first + exponent < 0;
}

NumberStatus read_number(std::string_view text, float& value) {
  const char* end = text.data() + text.size();
  auto [ptr, error] = std::from_chars(text.data(), end, value);
  if (ptr != end) return NumberStatus::kNotANumber;
  if (error == std::errc::result_out_of_range) {
    if (!underflows(text)) return NumberStatus::kOutOfRange;
    value = text[0] == '-' ? -0.0f : 0.0f;
    return NumberStatus::kOk;
  }
  if (error != std::errc()) return NumberStatus::kNotANumber;
  return NumberStatus::kOk;
}
#else
// For a standard library without the floating-point from_chars (the
// WebAssembly build's): the same grammar checked here, the value from the
// C library's correctly rounding strtof, and the same verdicts: a NaN's
// digits are ignored, a finite text that rounds to an infinity is out of
// range, and one below the smallest subnormal reads as a zero.
bool skip_word(std::string_view& text, std::string_view word) {
  if (text.size() < word.size() ||
      !equals_ignoring_case(text.substr(0, word.size()), word))
    return false;
  text.remove_prefix(word.size());
  return true;
}

// The digits at the front of `text`, taken off it, into a significand of
// at most nine digits (leading zeros not counted), `scale` moved for the
// digits dropped after them or taken after the point. Returns how many
// digits there were.
struct Digits {
  uint32_t significand = 0;
  int significant = 0;   // digits in the significand, from the first nonzero
  bool inexact = false;  // a nonzero digit did not fit in it
};

size_t take_digits(std::string_view& text, Digits& d, int& scale,
                   bool fraction) {
  size_t count = 0;
  for (; count < text.size() && text[count] >= '0' && text[count] <= '9';
       ++count) {
    const uint32_t digit = static_cast<uint32_t>(text[count] - '0');
    if (d.significant < 9 && (d.significant > 0 || digit != 0)) {
      d.significand = d.significand * 10 + digit;
      ++d.significant;
      if (fraction) --scale;
    } else if (d.significant >= 9) {
      if (digit != 0) d.inexact = true;
      if (!fraction) ++scale;
    } else if (fraction) {
      --scale;  // a leading zero after the point
    }
  }
  text.remove_prefix(count);
  return count;
}

// Exactly representable in single precision: 10^0 .. 10^10.
constexpr float kPowersOfTen[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                  1e6f, 1e7f, 1e8f, 1e9f, 1e10f};

NumberStatus read_number(std::string_view text, float& value) {
  const bool negative = !text.empty() && text[0] == '-';
  std::string_view rest = text.substr(negative ? 1 : 0);
  if (skip_word(rest, "nan")) {
    if (!rest.empty()) {
      if (rest.front() != '(' || rest.back() != ')')
        return NumberStatus::kNotANumber;
      for (char c : rest.substr(1, rest.size() - 2))
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
          return NumberStatus::kNotANumber;
    }
    value = std::copysign(std::numeric_limits<float>::quiet_NaN(),
                          negative ? -1.0f : 1.0f);
    return NumberStatus::kOk;
  }
  if (skip_word(rest, "inf")) {
    if (!rest.empty() && !(skip_word(rest, "inity") && rest.empty()))
      return NumberStatus::kNotANumber;
    value = negative ? -std::numeric_limits<float>::infinity()
                     : std::numeric_limits<float>::infinity();
    return NumberStatus::kOk;
  }
  Digits d;
  int scale = 0;  // the value is d.significand x 10^scale
  size_t digits = take_digits(rest, d, scale, false);
  if (!rest.empty() && rest.front() == '.') {
    rest.remove_prefix(1);
    digits += take_digits(rest, d, scale, true);
  }
  if (digits == 0) return NumberStatus::kNotANumber;
  int exponent = 0;
  bool huge_exponent = false;
  if (!rest.empty() && (rest.front() == 'e' || rest.front() == 'E')) {
    rest.remove_prefix(1);
    const bool minus = !rest.empty() && rest.front() == '-';
    if (!rest.empty() && (rest.front() == '+' || rest.front() == '-'))
      rest.remove_prefix(1);
    size_t count = 0;
    for (; count < rest.size() && rest[count] >= '0' && rest[count] <= '9';
         ++count) {
      if (exponent < 100000)
        exponent = exponent * 10 + (rest[count] - '0');
      else
        huge_exponent = true;
    }
    if (count == 0) return NumberStatus::kNotANumber;
    rest.remove_prefix(count);
    if (minus) exponent = -exponent;
  }
  if (!rest.empty()) return NumberStatus::kNotANumber;
  // Most prices and volumes: a whole significand below 2^24 and a power of
  // ten that single precision holds exactly, so one IEEE multiplication or
  // division rounds the value correctly.
  const int power = scale + exponent;
  if (!d.inexact && !huge_exponent && d.significand <= (1u << 24) &&
      power >= -10 && power <= 10) {
    const float significand = static_cast<float>(d.significand);
    value = power < 0 ? significand / kPowersOfTen[-power]
                      : significand * kPowersOfTen[power];
    if (negative) value = -value;
    return NumberStatus::kOk;
  }
  // strtof gives a zero of the number's sign where it underflows.
  const std::string terminated(text);
  const float read = std::strtof(terminated.c_str(), nullptr);
  if (std::isinf(read)) return NumberStatus::kOutOfRange;
  value = read;
  return NumberStatus::kOk;
}
#endif

NumberStatus from_text(std::string_view text, float& value) {
  // from_chars takes a minus sign but not a plus sign.
  if (text.size() > 1 && text[0] == '+' && text[1] != '-')
    text.remove_prefix(1);
  if (text.empty()) return NumberStatus::kNotANumber;
  return read_number(text, value);
}

// The length of a currency sign at the start of `text`, or 0.
size_t currency_sign(std::string_view text) {
  for (std::string_view sign : {"$", "\xE2\x82\xAC", "\xC2\xA3", "\xC2\xA5"})
    if (text.substr(0, sign.size()) == sign) return sign.size();
  return 0;
}

// The length of a mark that groups digits at the start of `text`: the
// grouping character of the format, a space, an apostrophe, a no-break
// space or a narrow no-break space; 0 for none.
size_t grouping_mark(std::string_view text, char grouping) {
  if (text.empty()) return 0;
  if (text[0] == grouping || text[0] == ' ' || text[0] == '\'') return 1;
  for (std::string_view space : {"\xC2\xA0", "\xE2\x80\xAF"})
    if (text.substr(0, space.size()) == space) return space.size();
  return 0;
}

}  // namespace

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
    text.remove_suffix(1);
  return text;
}

NumberStatus parse_float(std::string_view text, float& value) {
  return from_text(trim(text), value);
}

NumberStatus parse_number(std::string_view text, const NumberFormat& format,
                          float& value) {
  text = trim(text);
  const bool rewrite =
      format.thousands ||
      (format.decimal_comma &&
       text.find_first_of(format.dot_also_decimal ? "," : ",.") !=
           std::string_view::npos) ||
      (format.currency &&
       text.find_first_of("$\xC2\xE2") != std::string_view::npos);
  if (!rewrite) return from_text(text, value);

  // Rewritten into the plain form: sign, digits, point, exponent.
  std::string plain_text;
  plain_text.reserve(text.size());
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    plain_text += text[0];
    text.remove_prefix(1);
  }
  if (format.currency) {
    size_t sign = currency_sign(text);
    text.remove_prefix(sign);
    if (sign > 0 && plain_text.empty() && !text.empty() &&
        (text[0] == '-' || text[0] == '+')) {
      plain_text += text[0];
      text.remove_prefix(1);
    }
  }
  const char grouping = format.decimal_comma ? '.' : ',';
  const bool comma_decimal =
      format.decimal_comma &&
      (!format.dot_also_decimal || text.find(',') != std::string_view::npos);
  // With grouping, the digits before the decimal mark go in groups of
  // three after the first, one mark throughout: 1,234,567.
  std::string_view mark;
  size_t group = 0;
  bool integer_part = true;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (format.thousands && integer_part) {
      const size_t length = grouping_mark(text.substr(i), grouping);
      if (length > 0) {
        const std::string_view here = text.substr(i, length);
        if (group == 0 || (!mark.empty() && (group != 3 || here != mark)) ||
            group > 3)
          return NumberStatus::kBadGrouping;
        mark = here;
        group = 0;
        i += length - 1;
        continue;
      }
      if (c >= '0' && c <= '9') {
        ++group;
      } else {
        if (!mark.empty() && group != 3) return NumberStatus::kBadGrouping;
        integer_part = false;
      }
    }
    if (c == ',') {
      if (!comma_decimal) return NumberStatus::kNotANumber;
      c = '.';
    } else if (c == '.' && format.decimal_comma && !format.dot_also_decimal) {
      return NumberStatus::kNotANumber;
    }
    plain_text += c;
  }
  if (integer_part && !mark.empty() && group != 3)
    return NumberStatus::kBadGrouping;
  return from_text(plain_text, value);
}

NumberStatus parse_volume(std::string_view text, const NumberFormat& format,
                          float& value) {
  text = trim(text);
  const char* exponent = nullptr;
  if (text.size() > 1) {
    switch (text.back()) {
      case 'K':
      case 'k':
        exponent = "e3";
        break;
      case 'M':
      case 'm':
        exponent = "e6";
        break;
      case 'B':
      case 'b':
        exponent = "e9";
        break;
      default:
        break;
    }
  }
  if (!exponent) return parse_number(text, format, value);
  text.remove_suffix(1);
  const char before = text.back();
  if (!(before >= '0' && before <= '9') && before != '.' && before != ',')
    return NumberStatus::kNotANumber;
  if (text.find_first_of("eE") != std::string_view::npos)
    return NumberStatus::kNotANumber;
  // The decimal point moved by the suffix in the text, then one rounding.
  std::string scaled(text);
  scaled += exponent;
  return parse_number(scaled, format, value);
}

bool is_missing_value(std::string_view text) {
  text = trim(text);
  return text.empty() || text == "-" || equals_ignoring_case(text, "null") ||
         equals_ignoring_case(text, "na") || equals_ignoring_case(text, "n/a");
}

}  // namespace qxreader
