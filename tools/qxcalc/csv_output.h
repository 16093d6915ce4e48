// Writes the bars' dates and closes and each export's output as CSV, and
// the lines that tell about each export on standard error.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "tools/qxcalc/command_line.h"
#include "tools/qxcalc/reading.h"
#include "tools/qxcalc/run.h"

namespace qxcalc {

// "MTM(10): first value at row 11 (2016-01-18); returned 9; look-back 9",
// rows counted as the output has them.
std::string verbose_line(const Job& job, const JobOutcome& outcome,
                         const Bars& bars, bool newest_first);

// Warnings about an accepted request: a whole-number parameter with a
// fraction, no value written.
std::vector<std::string> warnings(const Job& job, const JobOutcome& outcome);

// A text cell of the output (a symbol, a date, a column's name) as CSV,
// safe to open in a spreadsheet: a cell that a spreadsheet would take for
// a formula (one that begins with =, +, -, @, a tab or a carriage return,
// and is not a plain number) is written with a single quote before it.
void append_text_cell(std::string& out, std::string_view text);

// The header row: the date column (or "bar"), close, one column per export.
void append_csv_header(std::string& text, const Options& options,
                       const Bars& bars);

// Row `row` of the output (rows in the order of the input), with its line
// break. A position that the routine did not write is an empty field.
void append_csv_row(std::string& text, const Options& options, const Bars& bars,
                    const std::vector<JobOutcome>& outcomes, size_t row);

// Rows in the order of the input. A position that the routine did not
// write is an empty field. Returns false when writing failed.
bool write_csv(std::FILE* out, const Options& options, const Bars& bars,
               const std::vector<JobOutcome>& outcomes);

}  // namespace qxcalc
