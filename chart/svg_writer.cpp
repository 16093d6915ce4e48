/*
 * Builds the document by appending to one string: the constructor opens the svg element, the
 * drawing calls add to it in paint order, and finish closes it and gives the string away. Numbers
 * go through append_fixed. Words passed to text are escaped, while attribute strings are copied as
 * they stand.
 */
#include "chart/svg_writer.h"

#include <charconv>

namespace qxchart {
namespace {

void append_number(std::string& out, double value) {
  append_fixed(out, value, 1);
}

// The length of the well-formed UTF-8 sequence at text[i] of a character
// that XML allows, or 0 (a control character, a byte that does not begin
// or continue such a sequence, U+FFFE and U+FFFF).
size_t xml_character_length(std::string_view text, size_t i) {
  // Unsigned, because a plain char may be negative for bytes from 0x80 up and would fail the range
  // tests below.
  const auto byte = [&](size_t k) {
    return static_cast<unsigned char>(text[i + k]);
  };
  const unsigned char first = byte(0);
  if (first < 0x80) return first >= 0x20 && first != 0x7F ? 1 : 0;
  // C0 and C1 could only begin overlong forms, and F5 and above would exceed U+10FFFF, so they get
  // 0.
  const size_t length = first >= 0xC2 && first <= 0xDF   ? 2
                        : first >= 0xE0 && first <= 0xEF ? 3
                        : first >= 0xF0 && first <= 0xF4 ? 4
                                                         : 0;
  // Also stops a sequence cut off by the end of the text, before its missing bytes are read.
  if (length == 0 || length > text.size() - i) return 0;
  for (size_t k = 1; k < length; ++k)
    if ((byte(k) & 0xC0) != 0x80) return 0;
  const unsigned char second = byte(1);
  // In order: overlong three-byte forms, surrogates, overlong four-byte forms, and characters
  // above U+10FFFF.
  if ((first == 0xE0 && second < 0xA0) || (first == 0xED && second > 0x9F) ||
      (first == 0xF0 && second < 0x90) || (first == 0xF4 && second > 0x8F))
    return 0;
  if (first == 0xEF && second == 0xBF && byte(2) >= 0xBE) return 0;
  return length;
}

}  // namespace

void append_fixed(std::string& out, double value, int decimals) {
  char buffer[64];
  // to_chars ignores the locale, so the decimal separator is always a point. A number too long for
  // the buffer, such as 1e100, becomes 0.
  auto [ptr, error] = std::to_chars(buffer, buffer + sizeof buffer, value,
                                    std::chars_format::fixed, decimals);
  if (error != std::errc()) {
    out += '0';
    return;
  }
  out.append(buffer, ptr);
}

void append_escaped(std::string& out, std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const size_t length = xml_character_length(text, i);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      // Skips one byte only, so that a good character after a broken sequence survives: E2 82 41
      // gives two replacements, then A.
      ++i;
      continue;
    }
    // The first byte is enough: a longer sequence begins at 0xC2 or above and falls to the
    // default, which copies it whole.
    switch (text[i]) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out.append(text, i, length);
    }
    i += length;
  }
}

SvgWriter::SvgWriter(double width, double height) {
  svg_ += "<svg xmlns=\"http://www.w3.org/2000/svg\"";
  attribute("width", width);
  attribute("height", height);
  // The view box equals the size, so one drawing unit is one pixel.
  svg_ += " viewBox=\"0 0 ";
  append_number(svg_, width);
  svg_ += ' ';
  append_number(svg_, height);
  svg_ +=
      "\" font-family=\"sans-serif\" font-size=\"11\">\n"
      "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
}

void SvgWriter::attribute(const char* name, double value) {
  svg_ += ' ';
  svg_ += name;
  svg_ += "=\"";
  append_number(svg_, value);
  svg_ += '"';
}

void SvgWriter::element(
    const char* name,
    std::initializer_list<std::pair<const char*, double>> numbers,
    std::string_view attributes) {
  svg_ += '<';
  svg_ += name;
  for (const auto& [key, value] : numbers) attribute(key, value);
  // Copied unescaped straight after the last number, so it must bring its own leading space and be
  // valid markup already.
  svg_ += attributes;
  svg_ += "/>\n";
}

void SvgWriter::line(double x1, double y1, double x2, double y2,
                     std::string_view attributes) {
  element("line", {{"x1", x1}, {"y1", y1}, {"x2", x2}, {"y2", y2}}, attributes);
}

void SvgWriter::rect(double x, double y, double width, double height,
                     std::string_view attributes) {
  element("rect", {{"x", x}, {"y", y}, {"width", width}, {"height", height}},
          attributes);
}

void SvgWriter::text(double x, double y, const char* anchor,
                     std::string_view words, std::string_view extra) {
  svg_ += "<text";
  attribute("x", x);
  attribute("y", y);
  svg_ += " text-anchor=\"";
  svg_ += anchor;
  svg_ += '"';
  // Same rule as for the attributes of element: a leading space, and values already escaped.
  svg_ += extra;
  svg_ += '>';
  append_escaped(svg_, words);
  svg_ += "</text>\n";
}

std::string SvgWriter::finish() {
  svg_ += "</svg>\n";
  // A member is not moved on return by itself; the explicit move avoids copying the document. Call
  // this last, as the writer no longer holds it.
  return std::move(svg_);
}

}  // namespace qxchart
