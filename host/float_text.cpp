#include "host/float_text.h"

#include <charconv>

#if !defined(__cpp_lib_to_chars)
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#endif

namespace qxhost {

#if defined(__cpp_lib_to_chars)
void append_shortest(std::string& out, float value) {
  char buffer[32];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, error == std::errc() ? end : buffer);
}
#else
// For a standard library without the floating-point to_chars (the
// WebAssembly build's). The C library's printf rounds correctly, so the
// nearest decimal of p significant digits, p = 1, 2, ..., is the first
// candidate; at a power of two the interval that reads back as the value is
// wider above it than below, so one digit step up (or down) may read back
// where the nearest does not.
namespace {

struct Decimal {
  uint32_t digits;  // no trailing zeros
  int exponent;     // of the first digit: digits d.ddd x 10^exponent
  int count;        // number of digits
};

bool reads_back(uint32_t digits, int scale, float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%ue%d", static_cast<unsigned>(digits),
                scale);
  return std::strtof(text, nullptr) == value;
}

Decimal shortest_decimal(float value) {
  for (int p = 1;; ++p) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*e", p - 1, static_cast<double>(value));
    // "d.ddde[+-]xx": the p digits, then the exponent.
    uint32_t nearest = 0;
    const char* c = text;
    for (; *c != 'e'; ++c)
      if (*c != '.') nearest = nearest * 10 + static_cast<uint32_t>(*c - '0');
    const int exponent = std::atoi(c + 1);
    const int scale = exponent - (p - 1);
    uint32_t limit = 1;
    for (int k = 0; k < p; ++k) limit *= 10;
    uint32_t found = 0;
    if (reads_back(nearest, scale, value))
      found = nearest;
    else if (nearest + 1 < limit && reads_back(nearest + 1, scale, value))
      found = nearest + 1;
    else if (nearest - 1 >= limit / 10 && reads_back(nearest - 1, scale, value))
      found = nearest - 1;
    if (found == 0 && p < 9) continue;
    if (found == 0) found = nearest;  // nine digits always read back
    Decimal d{found, exponent, p};
    while (d.count > 1 && d.digits % 10 == 0) {
      d.digits /= 10;
      --d.count;
    }
    return d;
  }
}

void append_fixed_form(std::string& out, float value, const std::string& digits,
                       int exponent) {
  const int count = static_cast<int>(digits.size());
  if (exponent < 0) {
    out += "0.";
    out.append(static_cast<size_t>(-exponent - 1), '0');
    out += digits;
  } else if (exponent + 1 >= count) {
    // Every text of this length is a whole number; the value itself is one
    // (as every float of this size is), and the nearest text wins.
    char text[48];
    std::snprintf(text, sizeof text, "%.0f", static_cast<double>(value));
    out += text;
  } else {
    out.append(digits, 0, static_cast<size_t>(exponent + 1));
    out += '.';
    out.append(digits, static_cast<size_t>(exponent + 1), std::string::npos);
  }
}

void append_scientific_form(std::string& out, const std::string& digits,
                            int exponent) {
  out += digits[0];
  if (digits.size() > 1) {
    out += '.';
    out.append(digits, 1, std::string::npos);
  }
  char text[16];
  std::snprintf(text, sizeof text, "e%c%02d", exponent < 0 ? '-' : '+',
                exponent < 0 ? -exponent : exponent);
  out += text;
}

}  // namespace

void append_shortest(std::string& out, float value) {
  if (std::signbit(value)) out += '-';
  if (std::isnan(value)) {
    out += "nan";
    return;
  }
  if (std::isinf(value)) {
    out += "inf";
    return;
  }
  if (value == 0.0f) {
    out += '0';
    return;
  }
  const Decimal d = shortest_decimal(std::fabs(value));
  const std::string digits = std::to_string(d.digits);
  std::string fixed, scientific;
  append_fixed_form(fixed, std::fabs(value), digits, d.exponent);
  append_scientific_form(scientific, digits, d.exponent);
  out += fixed.size() <= scientific.size() ? fixed : scientific;
}
#endif

}  // namespace qxhost
