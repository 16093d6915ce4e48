// The inputs of a run over many symbols, cut into one CSV text per symbol:
// the input files (folders give their .csv files), each file's header and
// symbol column, and each symbol's lines with their line numbers in the
// file, so that a message about a symbol names the line of the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/qxcalc/command_line.h"
#include "tools/qxcalc/input_source.h"

namespace qxcalc {

// One symbol's bars as read_bars takes them: the file's header line, then
// the symbol's lines.
struct SymbolText {
  std::string symbol;
  std::string file;  // the file's name, for messages
  std::string text;
  uint64_t header_line = 1;  // the header's line in the file
  // The file's line of each line of `text` after the header: first_line,
  // first_line + 1, ... when `lines` is empty (the symbol's lines stand
  // together in the file), else lines[0], lines[1], ...
  uint64_t first_line = 2;
  std::vector<uint64_t> lines;

  // The file's line of line `text_line` (1-based) of `text`.
  uint64_t file_line(size_t text_line) const;
};

// A file's header row and where its symbol column is.
struct SymbolHeader {
  std::string line;  // as in the file
  uint64_t number = 0;
  char separator = ',';
  std::optional<size_t> symbol_column;  // 0-based
  std::string symbol_name;              // that column's name
};

// The header line, with the symbol column that --symbol names (any case),
// or else the first of `symbol`, `ticker`, `<TICKER>` (any case).
SymbolHeader read_symbol_header(std::string_view line, uint64_t number,
                                const std::string& symbol_option);

// Field `column` of a CSV line, trimmed and unquoted. nullopt when the
// line has fewer fields or the field's quote is not closed.
std::optional<std::string> field_at(std::string_view line, char separator,
                                    size_t column);

// The same, quickly where the field is plain (no quote in or before it, no
// space around it): a view into `line`, or else into `scratch`.
std::optional<std::string_view> symbol_field(std::string_view line,
                                             char separator, size_t column,
                                             std::string& scratch);

// Whether a line holds nothing but spaces and tabs.
inline bool is_blank(std::string_view line) {
  for (char c : line)
    if (c != ' ' && c != '\t') return false;
  return true;
}

// Calls take(line, offset, size) for each line from the position of
// `file` (a FILE* or an InputSource) on, blank ones too: the line without
// its line break (LF or CR LF), its offset from where the reading began,
// and its size with the line break. Stops when take returns false.
// Returns false on a read error. Reads `block` bytes at a time.
template <class Source, class Take>
bool scan_lines(Source& file, Take&& take, size_t block = 1 << 20);

// Calls take(line, number) for each line of `file` (blank ones too),
// without its line break, numbering from 1, until take returns false.
// Returns false on a read error.
template <class Source, class Take>
bool for_each_line(Source& file, Take&& take) {
  size_t number = 0;
  return scan_lines(file, [&](std::string_view line, uint64_t, size_t) {
    return take(line, ++number);
  });
}

// The input files in order: those named, a folder's .csv files sorted by
// name. A folder without any raises InputError.
std::vector<std::string> input_files(const Options& options);

// The symbol of a file without a symbol column: its name without folder
// and extension.
std::string symbol_of_file(const std::string& file);

// --- implementation of the template

bool read_block(std::FILE* file, std::vector<char>& block, size_t& size);
bool read_block(InputSource& source, std::vector<char>& block, size_t& size);

template <class Source, class Take>
bool scan_lines(Source& file, Take&& take, size_t block_size) {
  std::vector<char> block(block_size);
  std::string carried;  // the start of a line that crosses blocks
  uint64_t offset = 0;  // of the line being read
  auto without_break = [](std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
  };
  for (;;) {
    size_t size = 0;
    if (!read_block(file, block, size)) return false;
    if (size == 0) break;
    const char* begin = block.data();
    const char* const end = begin + size;
    while (begin < end) {
      const char* found = static_cast<const char*>(
          std::memchr(begin, '\n', static_cast<size_t>(end - begin)));
      if (!found) {
        carried.append(begin, end);
        break;
      }
      std::string_view line(begin, static_cast<size_t>(found - begin));
      if (!carried.empty()) {
        carried.append(line);
        line = carried;
      }
      const size_t line_size = line.size() + 1;
      if (!take(without_break(line), offset, line_size)) return true;
      offset += line_size;
      carried.clear();
      begin = found + 1;
    }
  }
  if (!carried.empty()) take(without_break(carried), offset, carried.size());
  return true;
}

}  // namespace qxcalc
