#include "tools/qxcalc/text.h"

#include <cctype>
#include <charconv>

namespace qxcalc {
namespace {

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

NumberStatus from_text(std::string_view text, float& value) {
  // from_chars takes a minus sign but not a plus sign.
  if (text.size() > 1 && text[0] == '+' && text[1] != '-')
    text.remove_prefix(1);
  if (text.empty()) return NumberStatus::kNotANumber;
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

// The length of a currency sign at the start of `text`, or 0.
size_t currency_sign(std::string_view text) {
  for (std::string_view sign : {"$", "\xE2\x82\xAC", "\xC2\xA3", "\xC2\xA5"})
    if (text.substr(0, sign.size()) == sign) return sign.size();
  return 0;
}

}  // namespace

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
  for (char c : text) {
    if (format.thousands && (c == grouping || c == ' ' || c == '\'')) continue;
    if (c == ',') {
      if (!comma_decimal) return NumberStatus::kNotANumber;
      c = '.';
    } else if (c == '.' && format.decimal_comma && !format.dot_also_decimal) {
      return NumberStatus::kNotANumber;
    }
    plain_text += c;
  }
  return from_text(plain_text, value);
}

bool is_missing_value(std::string_view text) {
  text = trim(text);
  return text.empty() || text == "-" || equals_ignoring_case(text, "null") ||
         equals_ignoring_case(text, "na") || equals_ignoring_case(text, "n/a");
}

void append_float(std::string& out, float value) {
  char buffer[32];
  auto [ptr, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, ptr);
}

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

std::string printable(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  auto escape = [&](unsigned char byte) {
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 15];
  };
  for (size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      if (byte < 0x20 || byte == 0x7F)
        escape(byte);
      else
        out += text[i];
      ++i;
      continue;
    }
    // The length of a well-formed UTF-8 sequence starting here, or 0.
    size_t length = byte >= 0xC2 && byte <= 0xDF   ? 2
                    : byte >= 0xE0 && byte <= 0xEF ? 3
                    : byte >= 0xF0 && byte <= 0xF4 ? 4
                                                   : 0;
    if (length == 0 || i + length > text.size()) {
      escape(byte);
      ++i;
      continue;
    }
    const auto second = static_cast<unsigned char>(text[i + 1]);
    bool well_formed =
        !(byte == 0xE0 && second < 0xA0) && !(byte == 0xED && second > 0x9F) &&
        !(byte == 0xF0 && second < 0x90) && !(byte == 0xF4 && second > 0x8F);
    for (size_t k = 1; k < length; ++k)
      well_formed = well_formed &&
                    (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    if (!well_formed) {
      escape(byte);
      ++i;
      continue;
    }
    out.append(text, i, length);
    i += length;
  }
  return out;
}

}  // namespace qxcalc
