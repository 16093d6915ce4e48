// The command line: the input file, the options, and the exports to run
// with their parameters.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/indicators.h"
#include "host/words.h"
#include "tools/qxcalc/reading.h"

namespace qxcalc {

// One export to run, with its parameters in slot order.
using Job = qxhost::Job;

struct Options {
  std::string input;  // a file name, or "-" for standard input
  bool newest_first = false;
  bool verbose = false;
  bool follow = false;                // --follow: read the file as it grows
  Missing missing = Missing::kNaN;    // --missing, --strict
  std::optional<DateForm> date_form;  // --date-format
  bool decimal_comma = false;
  bool thousands = false;
  std::vector<ColumnChoice> choices;  // --price, --map
  std::string chart;                  // SVG file to write, or empty
  int chart_width = 1280, chart_height = 760;
  bool log_scale = false;
  bool help = false;
  bool version = false;
  std::vector<Job> jobs;
  // Many symbols: the files or folders after the first input, the symbol
  // column (--symbol), how many symbols are computed at once (--jobs; 0:
  // one per core), and whether a bad symbol stops the run (--keep-going).
  std::vector<std::string> more_inputs;
  std::string symbol_column;
  unsigned parallel_jobs = 0;
  bool keep_going = false;
};

// Reads argv; a bad command line raises InputError.
Options parse_command_line(int argc, const char* const* argv);

// The text of --help: every option, and each indicator on one line.
std::string usage();
extern const char* const kShortUsage;

using qxhost::parameter_syntax;

// A number word as the command line reads it: null, or why it is not one.
const char* read_number_word(std::string_view word, float& value);

}  // namespace qxcalc
