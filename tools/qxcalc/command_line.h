// The command line: the input file, the options, and the exports to run
// with their parameters.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/indicators.h"
#include "tools/qxcalc/reading.h"

namespace qxcalc {

// One export to run, with its parameters in slot order.
struct Job {
  const qxhost::Indicator* indicator = nullptr;
  std::string label;           // the words that asked for it, for messages
  std::vector<float> numbers;  // number parameters; after the series, if any
  std::string series_column;   // --series: param1 comes from this column
  float ext_value1 = 0.0f;     // --ext V1,V2
  float ext_value2 = 0.0f;
  int32_t data_kind = 0;  // --data-kind K
  bool has_ext = false, has_data_kind = false;

  // "MTM(10)", "EMA(close,12)", "DDEXG(1,0,ext=2.5,0,kind=2)": the name of
  // its output column.
  std::string title() const;
};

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

// The parameters as the command line takes them: "N S K",
// "--series COLUMN N", "C L [--ext V1,V2] [--data-kind K]".
std::string parameter_syntax(const qxhost::Indicator& indicator);

}  // namespace qxcalc
