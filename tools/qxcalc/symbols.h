// Many symbols in one run: a long-format file with a symbol column, rows
// grouped by symbol or not, or several files, one per symbol. Each symbol
// is a series of its own, with its own requests and positions; symbols are
// computed on several threads at once, and the output is long format, in
// the input's order, the same bytes whatever the number of threads.
#pragma once

#include <optional>
#include <vector>

#include "host/module.h"
#include "tools/qxcalc/command_line.h"
#include "tools/qxcalc/input_source.h"
#include "tools/qxcalc/reading.h"
#include "tools/qxcalc/tool.h"

namespace qxcalc {

// Whether the command line names several inputs or a folder.
bool has_many_inputs(const Options& options);

// Whether a single input holds many symbols: --symbol, or a symbol column
// in its header.
bool has_symbol_column(const Options& options,
                       const std::optional<PeekedHeader>& header);

// Runs the exports over every symbol and writes the long-format CSV on
// streams.out (streams.in is the input "-"); returns the exit status. A bad
// symbol is reported by name and line and stops the run with status 2
// (with --keep-going the others are computed, and the status is 2 at the
// end). Warnings are summed up over the symbols at the end. `opened` is
// the single input, opened already, or null.
int run_many_symbols(const Options& options,
                     const std::vector<qxhost::Routine>& routines,
                     const ColumnsWanted& wanted, const Streams& streams,
                     InputSource* opened);

}  // namespace qxcalc
