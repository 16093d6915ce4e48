// Writes the bars' dates and closes and each export's output as CSV.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "tools/qxcalc/bars_csv.h"
#include "tools/qxcalc/command_line.h"
#include "tools/qxcalc/run.h"

namespace qxcalc {

// "MTM 10: returned 9, look-back 9"
std::string report_line(const Job& job, const Outcome& outcome);

// The header row: the date column (or "bar"), close, one column per export.
void append_csv_header(std::string& text, const Options& options,
                       const Bars& bars);

// Row `row` of the output (rows in the order of the input), with its line
// break. A position that the routine did not write is an empty field.
void append_csv_row(std::string& text, const Options& options, const Bars& bars,
                    const std::vector<Outcome>& outcomes, size_t row);

// Rows in the order of the input. A position that the routine did not
// write is an empty field. With --verbose, the report lines come first as
// comment lines. Returns false when writing failed.
bool write_csv(std::FILE* out, const Options& options, const Bars& bars,
               const std::vector<Outcome>& outcomes);

}  // namespace qxcalc
