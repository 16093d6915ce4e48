// What a run over many symbols passes between its parts: an item of the
// input for the pipeline, and what each item gives, in the input's order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/qxcalc/symbol_input.h"

namespace qxcalc {

// A row of a gathered file that belongs to no symbol.
constexpr uint32_t kNoSymbol = UINT32_MAX;

// What one symbol gives, in the order of the input: its output rows, or why
// it has none. The same type carries a fault found while cutting the input
// and the end of a file whose rows were gathered.
struct Computed {
  std::string symbol;   // empty for a fault that belongs to no symbol
  std::string where;    // "FILE:LINE" of the symbol's first row
  bool bad = false;     // no rows: `message` says why
  bool fatal = false;   // a fault of a whole file: ends the run regardless
  std::string message;  // lines for standard error
  std::string header;   // the header row that the rows go under
  std::string rows;
  std::vector<size_t> row_ends;  // of a gathered file: each row's end in `rows`
  // For the warnings at the end: the exports that wrote nothing, the values
  // read as NaN and the first lines that hold one.
  std::vector<uint8_t> wrote_nothing;
  size_t missing = 0;
  std::vector<std::string> missing_at;
  // The file's rows are not grouped by symbol: the rows wait for the end
  // of the file, which puts them back in the file's order.
  bool gathered = false;
  bool ends_gathering = false;
  std::vector<uint32_t> row_symbols;  // at the end: each row's symbol
};

// Bytes [begin, end) of a file.
struct ByteRange {
  uint64_t begin = 0;
  uint64_t end = 0;
};

// What the input gives the pipeline: a symbol to compute, or an outcome
// known already (a fault found while cutting, the end of a gathered file).
struct Item {
  SymbolText text;
  // The symbol's rows, where they stand together in its file: read by the
  // worker that computes it, after the header line that `text` holds.
  std::optional<ByteRange> rows_in_file;
  bool many_in_file = false;  // the file has a symbol column
  bool gathered = false;
  std::optional<Computed> ready;
};

inline Computed fault(std::string symbol, std::string message,
                      bool fatal = false) {
  Computed computed;
  computed.symbol = std::move(symbol);
  computed.bad = true;
  computed.fatal = fatal;
  computed.message = std::move(message) + "\n";
  return computed;
}

}  // namespace qxcalc
