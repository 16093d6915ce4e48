// The input of a run over many symbols, cut into one text per symbol.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "tools/qxcalc/command_line.h"
#include "tools/qxcalc/input_source.h"
#include "tools/qxcalc/pipeline.h"
#include "tools/qxcalc/symbol_writer.h"

namespace qxcalc {

// Reads the input files in turn and cuts them into one text per symbol for
// the pipeline, until the writer stops. A file that can be read twice is
// first indexed (in `pieces` at once): when each symbol's rows stand
// together, each symbol goes to the pipeline as its range of bytes, which
// the worker that computes it reads. Any other file with a symbol column is
// gathered whole, symbol by symbol. `opened` is the single input, opened
// already, or null; `in` is standard input, for "-".
void cut_inputs(const Options& options, const std::vector<std::string>& files,
                InputSource* opened, std::FILE* in, unsigned pieces,
                Pipeline& pipeline, const Writer& writer);

}  // namespace qxcalc
