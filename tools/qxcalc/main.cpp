// qxcalc: runs the module's exports over a CSV file of bars, as a host
// program does, and writes their output as CSV and, if asked, as a chart.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "host/module.h"
#include "tools/qxcalc/bars_csv.h"
#include "tools/qxcalc/chart.h"
#include "tools/qxcalc/command_line.h"
#include "tools/qxcalc/csv_output.h"
#include "tools/qxcalc/run.h"
#include "tools/qxcalc/symbols.h"
#include "tools/qxcalc/text.h"

namespace qxcalc {
namespace {

constexpr int kBadInput = 2;
constexpr int kFailure = 1;

ColumnsWanted columns_wanted(const Options& options) {
  ColumnsWanted wanted;
  wanted.newest_first = options.newest_first;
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

Bars read_input(const Options& options, const ColumnsWanted& wanted) {
  if (options.input == "-") return read_bars(stdin, "-", wanted);
  std::FILE* file = std::fopen(options.input.c_str(), "rb");
  if (!file)
    throw InputError{options.input + ": cannot open: " + std::strerror(errno)};
  struct Closer {
    std::FILE* file;
    ~Closer() { std::fclose(file); }
  } closer{file};
  return read_bars(file, options.input, wanted);
}

bool write_file(const std::string& name, const std::string& text) {
  std::FILE* file = std::fopen(name.c_str(), "wb");
  if (!file) return false;
  bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  ok = std::fclose(file) == 0 && ok;
  if (!ok) std::remove(name.c_str());
  return ok;
}

int run_tool(int argc, const char* const* argv) {
  qxhost::use_binary_stdio();
  Options options = parse_command_line(argc, argv);
  if (options.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  std::vector<qxhost::Routine> routines;
  for (const Job& job : options.jobs) {
    std::string error;
    routines.push_back(qxhost::find_routine(job.indicator->name, error));
    if (!error.empty()) {
      std::fprintf(stderr, "qxcalc: %s\n", error.c_str());
      return kFailure;
    }
  }

  const ColumnsWanted wanted = columns_wanted(options);
  if (has_many_symbols(options))
    return run_many_symbols(options, routines, wanted);
  const Bars bars = read_input(options, wanted);
  std::vector<Outcome> outcomes;
  size_t series = 0;
  for (size_t k = 0; k < options.jobs.size(); ++k) {
    const Job& job = options.jobs[k];
    const std::vector<float>* column =
        job.series_column.empty() ? nullptr : &bars.series[series++];
    outcomes.push_back(run(routines[k], job, bars, column));
    const Outcome& outcome = outcomes.back();
    if (outcome.call.refused()) {
      std::fprintf(stderr, "qxcalc: %s: refused: %s\n", job.label.c_str(),
                   qxhost::refusal_reason(*job.indicator, outcome.call.verdict,
                                          outcome.request)
                       .c_str());
      return kBadInput;
    }
    if (!options.verbose)
      std::fprintf(stderr, "%s\n", report_line(job, outcomes.back()).c_str());
  }

  if (!options.chart.empty() &&
      !write_file(options.chart, make_chart(options, bars, outcomes))) {
    std::fprintf(stderr, "qxcalc: %s: cannot write: %s\n",
                 options.chart.c_str(), std::strerror(errno));
    return kFailure;
  }
  if (!write_csv(stdout, options, bars, outcomes)) {
    std::fprintf(stderr, "qxcalc: cannot write the output\n");
    return kFailure;
  }
  return 0;
}

}  // namespace
}  // namespace qxcalc

int main(int argc, char** argv) {
  try {
    return qxcalc::run_tool(argc, argv);
  } catch (const qxcalc::InputError& error) {
    std::fprintf(stderr, "%s\n", error.message.c_str());
    if (argc < 2) std::fputs(qxcalc::kUsage, stderr);
    return qxcalc::kBadInput;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "qxcalc: out of memory\n");
    return qxcalc::kFailure;
  }
}
