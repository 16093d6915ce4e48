/*
 * Rewrites messages about one symbol's text so that they name lines of the file. read_fault puts
 * the place from where() before the reader's words, which with_file_lines has renumbered.
 */
#include "tools/qxcalc/symbol_messages.h"

#include <cctype>
#include <charconv>
#include <system_error>

namespace qxcalc {

std::string where(const SymbolText& symbol, size_t text_line) {
  return symbol.file + ":" + std::to_string(symbol.file_line(text_line));
}

std::string with_file_lines(std::string_view text, const SymbolText& symbol) {
  std::string out;
  for (;;) {
    const size_t found = text.find("line");
    if (found == std::string_view::npos) break;
    size_t at = found + 4;
    if (at < text.size() && text[at] == 's') ++at;
    out.append(text.substr(0, at));
    text.remove_prefix(at);
    while (text.size() > 1 && text[0] == ' ' &&
           std::isdigit(static_cast<unsigned char>(text[1]))) {
      size_t line = 0;
      auto [end, error] =
          std::from_chars(text.data() + 1, text.data() + text.size(), line);
      // A number too large for size_t stays as it is.
      if (error != std::errc()) break;
      out += ' ';
      out += std::to_string(symbol.file_line(line));
      text.remove_prefix(static_cast<size_t>(end - text.data()));
      if (text.empty() || text[0] != ',') break;
      out += ',';
      text.remove_prefix(1);
    }
  }
  out.append(text);
  return out;
}

Computed read_fault(const SymbolText& symbol, bool many_in_file,
                    const ReadError& error) {
  const bool located = error.line != 0;
  const bool of_file = many_in_file && located && error.line <= 1;
  const std::string place = located ? where(symbol, error.line) : symbol.file;
  return fault(symbol.symbol,
               place + ": " +
                   (of_file ? "" : "symbol " + symbol.symbol + ": ") +
                   with_file_lines(error.located_text(), symbol),
               of_file);
}

}  // namespace qxcalc
