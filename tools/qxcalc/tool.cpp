#include "tools/qxcalc/tool.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "host/module.h"
#include "host/version.h"
#include "tools/qxcalc/chart.h"
#include "tools/qxcalc/command_line.h"
#include "tools/qxcalc/csv_output.h"
#include "tools/qxcalc/reading.h"
#include "tools/qxcalc/run.h"
#include "tools/qxcalc/symbols.h"
#include "tools/qxcalc/text.h"

namespace qxcalc {
namespace {

void print(std::FILE* err, const std::string& line) {
  const std::string text = printable(line) + "\n";
  std::fwrite(text.data(), 1, text.size(), err);
}

ColumnsWanted columns_wanted(const Options& options) {
  ColumnsWanted wanted;
  wanted.newest_first = options.newest_first;
  wanted.choices = options.choices;
  wanted.strict = options.strict;
  wanted.decimal_comma = options.decimal_comma;
  wanted.thousands = options.thousands;
  if (!options.chart.empty())
    wanted.fields.push_back({qxhost::kClose, "", "--chart"});
  for (const Job& job : options.jobs) {
    for (unsigned field :
         {qxhost::kHigh, qxhost::kLow, qxhost::kClose, qxhost::kVolume})
      if (job.indicator->fields & field)
        wanted.fields.push_back({field, "", job.label});
    if (!job.series_column.empty())
      wanted.series.push_back({0, job.series_column, job.label});
  }
  return wanted;
}

Bars bars_or_refusal(ReadResult&& result) {
  if (result.error) throw InputError{result.error->message()};
  return std::move(result.bars);
}

Bars read_input(const Options& options, const ColumnsWanted& wanted,
                std::FILE* in) {
  if (options.input == "-") return bars_or_refusal(read_bars(in, "-", wanted));
  std::error_code error;
  if (std::filesystem::is_directory(options.input, error))
    throw InputError{options.input + ": a directory, not a file of bars"};
  std::FILE* file = std::fopen(options.input.c_str(), "rb");
  if (!file)
    throw InputError{options.input + ": cannot open: " + std::strerror(errno)};
  struct Closer {
    std::FILE* file;
    ~Closer() { std::fclose(file); }
  } closer{file};
  return bars_or_refusal(read_bars(file, options.input, wanted));
}

bool write_file(const std::string& name, const std::string& text) {
  std::FILE* file = std::fopen(name.c_str(), "wb");
  if (!file) return false;
  bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  ok = std::fclose(file) == 0 && ok;
  if (!ok) std::remove(name.c_str());
  return ok;
}

int run(int argc, const char* const* argv, const Streams& streams) {
  Options options = parse_command_line(argc, argv);
  if (options.help || options.version) {
    const std::string text =
        options.help ? usage()
                     : "qxcalc " + std::string(qxhost::version()) + "\n";
    std::fwrite(text.data(), 1, text.size(), streams.out);
    return 0;
  }
  std::vector<qxhost::Routine> routines;
  for (const Job& job : options.jobs) {
    std::string error;
    routines.push_back(qxhost::find_routine(job.indicator->name, error));
    if (!error.empty()) {
      print(streams.err, "qxcalc: " + error);
      return kFailure;
    }
  }

  const ColumnsWanted wanted = columns_wanted(options);
  if (has_many_symbols(options))
    return run_many_symbols(options, routines, wanted, streams);
  const Bars bars = read_input(options, wanted, streams.in);
  std::vector<std::string> notes;
  const std::string missing = missing_values_warning(bars, options.input);
  if (!missing.empty()) notes.push_back("qxcalc: warning: " + missing);
  std::string refusal;
  const std::vector<Outcome> outcomes =
      run_jobs(routines, options.jobs, bars, refusal);
  if (!refusal.empty()) throw InputError{"qxcalc: " + refusal};
  for (size_t k = 0; k < outcomes.size(); ++k) {
    const Job& job = options.jobs[k];
    const Outcome& outcome = outcomes[k];
    for (const std::string& line : warnings(job, outcome))
      notes.push_back("qxcalc: warning: " + line);
    if (options.verbose)
      notes.push_back(verbose_line(job, outcome, bars, options.newest_first));
  }
  if (!options.chart.empty() && chart_height(options) > options.chart_height)
    notes.push_back("qxcalc: warning: --size " +
                    std::to_string(options.chart_width) + "x" +
                    std::to_string(options.chart_height) +
                    " leaves too little room for the panels: the chart is " +
                    std::to_string(options.chart_width) + "x" +
                    std::to_string(chart_height(options)));
  for (const std::string& note : notes) print(streams.err, note);

  if (!options.chart.empty() &&
      !write_file(options.chart, make_chart(options, bars, outcomes))) {
    print(streams.err, "qxcalc: " + options.chart +
                           ": cannot write: " + std::strerror(errno));
    return kFailure;
  }
  if (!write_csv(streams.out, options, bars, outcomes)) {
    print(streams.err, "qxcalc: cannot write the output");
    return kFailure;
  }
  return 0;
}

}  // namespace

int run_qxcalc(int argc, const char* const* argv, const Streams& streams) {
  try {
    return run(argc, argv, streams);
  } catch (const InputError& error) {
    print(streams.err, error.message);
    if (argc < 2) std::fputs(kShortUsage, streams.err);
    return kBadInput;
  } catch (const std::bad_alloc&) {
    print(streams.err, "qxcalc: out of memory");
    return kFailure;
  }
}

}  // namespace qxcalc
