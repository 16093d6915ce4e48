#include "tools/qxcalc/text.h"

#include <cctype>
#include <charconv>
#if !defined(__cpp_lib_to_chars)
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#endif

#include "host/float_text.h"

namespace qxcalc {

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
    text.remove_suffix(1);
  return text;
}

namespace {

#if defined(__cpp_lib_to_chars)
NumberStatus read_number(std::string_view text, float& value) {
  const char* end = text.data() + text.size();
  auto [ptr, error] = std::from_chars(text.data(), end, value);
  if (ptr != end) return NumberStatus::kNotANumber;
  if (error == std::errc::result_out_of_range) return NumberStatus::kOutOfRange;
  if (error != std::errc()) return NumberStatus::kNotANumber;
  return NumberStatus::kOk;
}
#else
// For a standard library without the floating-point from_chars (the
// WebAssembly build's): the same grammar checked here, the value from the
// C library's correctly rounding strtof, and the same verdicts: a NaN's
// digits are ignored, and a finite text that rounds to an infinity, or to
// zero when it has a nonzero digit, is out of range.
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
  bool nonzero = false;
};

size_t take_digits(std::string_view& text, Digits& d, int& scale,
                   bool fraction) {
  size_t count = 0;
  for (; count < text.size() && text[count] >= '0' && text[count] <= '9';
       ++count) {
    const uint32_t digit = static_cast<uint32_t>(text[count] - '0');
    if (digit != 0) d.nonzero = true;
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
  const std::string terminated(text);
  const float read = std::strtof(terminated.c_str(), nullptr);
  if (std::isinf(read) || (read == 0.0f && d.nonzero))
    return NumberStatus::kOutOfRange;
  value = read;
  return NumberStatus::kOk;
}
#endif

}  // namespace

NumberStatus parse_float(std::string_view text, float& value) {
  text = trim(text);
  // from_chars takes a minus sign but not a plus sign.
  if (text.size() > 1 && text[0] == '+' && text[1] != '-')
    text.remove_prefix(1);
  if (text.empty()) return NumberStatus::kNotANumber;
  return read_number(text, value);
}

void append_float(std::string& out, float value) {
  qxhost::append_shortest(out, value);
}

// The chart's numbers need the floating-point to_chars; the WebAssembly
// build draws no chart.
#if defined(__cpp_lib_to_chars)
void append_fixed(std::string& out, double value, int decimals) {
  char buffer[64];
  auto [ptr, error] = std::to_chars(buffer, buffer + sizeof buffer, value,
                                    std::chars_format::fixed, decimals);
  if (error != std::errc()) {
    out += '0';
    return;
  }
  out.append(buffer, ptr);
}
#endif

void append_csv_field(std::string& out, std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += text;
    return;
  }
  out += '"';
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

}  // namespace qxcalc
