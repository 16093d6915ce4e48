// The messages about one symbol's rows, with the file's line numbers:
// the reader reads one symbol's text, whose lines are not the file's.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "tools/qxcalc/reading.h"
#include "tools/qxcalc/symbol_input.h"
#include "tools/qxcalc/symbol_outcome.h"

namespace qxcalc {

// "FILE:LINE" of line `text_line` (1-based) of the symbol's text.
std::string where(const SymbolText& symbol, size_t text_line);

// The reader's words about the text of one symbol with the lines of the
// file: each number after "line " or "lines " (a list of them too).
std::string with_file_lines(std::string_view text, const SymbolText& symbol);

// The reader's refusal of the text of one symbol as "FILE:LINE: symbol S:
// what", with the lines of the file. A fault of the header row is the
// whole file's when the file holds many symbols.
Computed read_fault(const SymbolText& symbol, bool many_in_file,
                    const ReadError& error);

}  // namespace qxcalc
