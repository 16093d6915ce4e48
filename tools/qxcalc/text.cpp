/*
 * Writes floats, CSV fields and message text; the first two append to the caller's string, while
 * printable builds a new one in a single pass over its input.
 */
#include "tools/qxcalc/text.h"


#include "host/float_text.h"

namespace qxcalc {

void append_float(std::string& out, float value) {
  qxhost::append_shortest(out, value);
}

void append_csv_field(std::string& out, std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += text;
    return;
  }
  out += '"';
  for (char c : text) {
    // A quote inside the field is doubled: a"b comes out as "a""b".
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
    // A sequence cut off by the end of the text is escaped too; this test also keeps the reads of
    // the following bytes in bounds.
    if (length == 0 || i + length > text.size()) {
      escape(byte);
      ++i;
      continue;
    }
    const auto second = static_cast<unsigned char>(text[i + 1]);
    // The second bytes ruled out here would give an overlong form, a surrogate or a code point
    // above U+10FFFF.
    bool well_formed =
        !(byte == 0xE0 && second < 0xA0) && !(byte == 0xED && second > 0x9F) &&
        !(byte == 0xF0 && second < 0x90) && !(byte == 0xF4 && second > 0x8F);
    for (size_t k = 1; k < length; ++k)
      well_formed = well_formed &&
                    (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    if (!well_formed) {
      // Only the lead byte is escaped, and the scan goes on at the next one: E2 41 gives \xE2A.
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
