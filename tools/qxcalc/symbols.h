// Many symbols in one run: a long-format file with a symbol column, rows
// grouped by symbol or not, or several files, one per symbol. Each symbol
// is a series of its own, with its own requests and positions; symbols are
// computed on several threads at once, and the output is long format, in
// the input's order, the same bytes whatever the number of threads.
#pragma once

#include <vector>

#include "host/module.h"
#include "tools/qxcalc/command_line.h"
#include "tools/qxcalc/reading.h"
#include "tools/qxcalc/tool.h"

namespace qxcalc {

// Whether the command line asks for a run over many symbols: several
// inputs, a folder, --symbol, or a file with a symbol column.
bool has_many_symbols(const Options& options);

// Runs the exports over every symbol and writes the long-format CSV on
// streams.out (streams.in is the input "-"); returns the exit status. A bad
// symbol is reported by name and line and stops the run with status 2
// (with --keep-going the others are computed, and the status is 2 at the
// end). Warnings are summed up over the symbols at the end.
int run_many_symbols(const Options& options,
                     const std::vector<qxhost::Routine>& routines,
                     const ColumnsWanted& wanted, const Streams& streams);

}  // namespace qxcalc
