// Where each symbol's rows stand in a long-format file, found by reading
// several pieces of the file at once: when every symbol's rows stand
// together, each symbol is then read as one range of bytes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/qxcalc/symbol_input.h"

namespace qxcalc {

// A row whose symbol field is empty or cannot be read.
struct BadRow {
  uint64_t line = 0;
  bool quote_open = false;
};

// The lines of one symbol: its rows and the blank or bad lines after them,
// up to the next symbol's first row.
struct SymbolRun {
  std::string symbol;
  uint64_t begin = 0;  // offset of its first row
  uint64_t end = 0;    // offset of the next symbol's first row, or the size
  uint64_t first_line = 0;
  std::vector<BadRow> bad_rows;  // in the range: they leave it out
};

struct SymbolIndex {
  std::vector<SymbolRun> runs;  // in the order of the file
  std::vector<BadRow> orphans;  // bad rows before the first symbol's rows
};

// The first line of `file` that is not blank, from its start.
struct HeaderLine {
  std::string line;
  uint64_t number = 0;
  uint64_t end = 0;  // offset after its line break
};
std::optional<HeaderLine> read_header_line(std::FILE* file);

// The runs of the rows after the header (which ends at `rows_begin`) of a
// file of `size` bytes, read in up to `pieces` parts on threads of their
// own. nullopt when a symbol's rows stand in more than one place.
std::optional<SymbolIndex> index_symbols(const std::string& file,
                                         const SymbolHeader& header,
                                         uint64_t rows_begin, uint64_t size,
                                         unsigned pieces);

// Positioning beyond 2 GiB on every build.
bool seek_to(std::FILE* file, uint64_t offset);
std::optional<uint64_t> size_of(std::FILE* file);

// Reads ranges of files, one after another, into memory kept from range to
// range: a worker's reading of the symbols it computes, with the file it
// read last still open.
class RangeReader {
 public:
  RangeReader() = default;
  ~RangeReader();
  RangeReader(const RangeReader&) = delete;
  RangeReader& operator=(const RangeReader&) = delete;

  // `prefix`, then bytes [begin, end) of the file named `file`, valid
  // until the next read; nullopt when they cannot be read.
  std::optional<std::string_view> read(const std::string& file,
                                       std::string_view prefix, uint64_t begin,
                                       uint64_t end);

 private:
  std::string name_;
  std::FILE* file_ = nullptr;
  std::vector<char> text_;  // grows only: never cleared for the next range
};

}  // namespace qxcalc
