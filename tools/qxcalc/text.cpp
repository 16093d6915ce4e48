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

size_t skip_digits(std::string_view& text, bool& nonzero) {
  size_t count = 0;
  for (; count < text.size() && text[count] >= '0' && text[count] <= '9';
       ++count)
    if (text[count] != '0') nonzero = true;
  text.remove_prefix(count);
  return count;
}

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
  bool nonzero = false;
  size_t digits = skip_digits(rest, nonzero);
  if (!rest.empty() && rest.front() == '.') {
    rest.remove_prefix(1);
    digits += skip_digits(rest, nonzero);
  }
  if (digits == 0) return NumberStatus::kNotANumber;
  if (!rest.empty() && (rest.front() == 'e' || rest.front() == 'E')) {
    rest.remove_prefix(1);
    if (!rest.empty() && (rest.front() == '+' || rest.front() == '-'))
      rest.remove_prefix(1);
    bool ignored = false;
    if (skip_digits(rest, ignored) == 0) return NumberStatus::kNotANumber;
  }
  if (!rest.empty()) return NumberStatus::kNotANumber;
  const std::string terminated(text);
  const float read = std::strtof(terminated.c_str(), nullptr);
  if (std::isinf(read) || (read == 0.0f && nonzero))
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
