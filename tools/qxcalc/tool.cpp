/*
 * Carries one command line from its arguments to an exit status. The inner run parses the options,
 * looks up a routine for each job, and then hands over to follow or run_many_symbols, or computes
 * a single series itself. For a single series it reads the bars, runs the jobs and collects notes,
 * which go to the error stream before the chart and the CSV are written. Bad input travels as an
 * InputError up to run_qxcalc, which prints it and returns kBadInput; failures of the module, the
 * memory or the output return kFailure.
 */
#include "tools/qxcalc/tool.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "host/module.h"
#include "host/version.h"
#include "tools/qxcalc/chart.h"
#include "tools/qxcalc/command_line.h"
#include "tools/qxcalc/csv_output.h"
#include "tools/qxcalc/follow.h"
#include "tools/qxcalc/input_source.h"
#include "tools/qxcalc/reading.h"
#include "tools/qxcalc/run.h"
#include "tools/qxcalc/symbols.h"
#include "tools/qxcalc/text.h"

namespace qxcalc {
namespace {

// The line break is added after printable has run, so one inside `line` shows as \x0A and the
// message stays on one line.
void print(std::FILE* err, const std::string& line) {
  const std::string text = printable(line) + "\n";
  std::fwrite(text.data(), 1, text.size(), err);
}

// A field that two jobs read is listed twice, each time with the label of the job that needs it.
ColumnsWanted columns_wanted(const Options& options) {
  ColumnsWanted wanted;
  wanted.newest_first = options.newest_first;
  wanted.choices = options.choices;
  wanted.missing = options.missing;
  wanted.date_form = options.date_form;
  wanted.decimal_comma = options.decimal_comma;
  wanted.thousands = options.thousands;
  if (!options.chart.empty())
    wanted.fields.push_back({qxhost::kClose, "", "--chart"});
  for (const Job& job : options.jobs) {
    for (unsigned field :
         {qxhost::kHigh, qxhost::kLow, qxhost::kClose, qxhost::kVolume})
      if (job.indicator->fields & field)
        wanted.fields.push_back({field, "", job.label});
    // One entry for each job with a series column, in job order: gap_warnings counts through the
    // series in the same order.
    if (!job.series_column.empty())
      wanted.series.push_back({0, job.series_column, job.label});
  }
  return wanted;
}

Bars bars_or_refusal(ReadResult&& result) {
  if (result.error) throw InputError{result.error->message()};
  return std::move(result.bars);
}

// A source that can be reread goes to the reader as a file; the text of any other is first taken
// into memory whole.
Bars read_input(InputSource& source, const ColumnsWanted& wanted) {
  if (source.rereadable())
    return bars_or_refusal(read_bars(source.file(), source.name(), wanted));
  const std::optional<std::string> text = source.read_all();
  if (!text) throw InputError{source.error()};
  return bars_or_refusal(
      read_bars(std::string_view(*text), source.name(), wanted));
}

// A missing value in the series of a recursive export (EMA, DMA) makes
// every later value of it NaN: said once for each such export.
std::vector<std::string> gap_warnings(const Options& options,
                                      const Bars& bars) {
  std::vector<std::string> lines;
  if (bars.missing_policy != Missing::kNaN) return lines;
  size_t series = 0;
  for (const Job& job : options.jobs) {
    const bool has_series = !job.series_column.empty();
    const size_t line = has_series ? bars.series_missing_line[series++]
                                   : bars.close_missing_line;
    if (!job.indicator->series_first || line == 0) continue;
    lines.push_back(options.input + ": the missing " +
                    (has_series ? job.series_column : std::string("close")) +
                    " on line " + std::to_string(line) + " makes every later " +
                    job.title() +
                    " value NaN (--missing previous carries the value before "
                    "it forward, --missing drop leaves its row out)");
  }
  return lines;
}

bool write_file(const std::string& name, const std::string& text) {
  std::FILE* file = std::fopen(name.c_str(), "wb");
  if (!file) return false;
  bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // fclose stands left of && so that the file is closed even after a short write. It also flushes
  // the buffer, so a full disk may show only here; the partial file is then removed.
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
  // routines[k] belongs to options.jobs[k], the pairing run_jobs is given. The lookup comes before
  // any input is opened, so a routine that cannot be found ends the run with kFailure whatever the
  // input holds.
  for (const Job& job : options.jobs) {
    std::string error;
    routines.push_back(qxhost::find_routine(job.indicator->name, error));
    if (!error.empty()) {
      print(streams.err, "qxcalc: " + error);
      return kFailure;
    }
  }

  const ColumnsWanted wanted = columns_wanted(options);
  if (options.follow) return follow(options, wanted, streams);
  // Nothing is opened yet on this path, hence the null; the later call passes on the source whose
  // header has already been peeked at.
  if (has_many_inputs(options))
    return run_many_symbols(options, routines, wanted, streams, nullptr);
  // The input is opened once: a stream cannot be read again to tell
  // whether it holds many symbols.
  InputSource source(options.input, streams.in);
  const std::optional<PeekedHeader> header = source.peek_header();
  if (!source.ok()) throw InputError{source.error()};
  if (has_symbol_column(options, header))
    return run_many_symbols(options, routines, wanted, streams, &source);
  const Bars bars = read_input(source, wanted);
  const std::string unchartable = log_scale_fault(options, bars);
  if (!unchartable.empty()) throw InputError{"qxcalc: " + unchartable};
  // Notes are held back until the jobs have run: a refusal below then puts its own line alone on
  // the error stream, without warnings before it.
  std::vector<std::string> notes;
  const std::string missing = missing_values_warning(bars, options.input);
  if (!missing.empty()) notes.push_back("qxcalc: warning: " + missing);
  for (const std::string& line : bars.warnings)
    notes.push_back("qxcalc: warning: " + line);
  for (const std::string& line : gap_warnings(options, bars))
    notes.push_back("qxcalc: warning: " + line);
  std::string refusal;
  const std::vector<JobOutcome> outcomes =
      run_jobs(routines, options.jobs, bars, refusal);
  if (!refusal.empty()) throw InputError{"qxcalc: " + refusal};
  for (size_t k = 0; k < outcomes.size(); ++k) {
    const Job& job = options.jobs[k];
    const JobOutcome& outcome = outcomes[k];
    for (const std::string& line : warnings(job, outcome))
      notes.push_back("qxcalc: warning: " + line);
    if (options.verbose)
      notes.push_back(verbose_line(job, outcome, bars, options.newest_first));
  }
  // chart_height can exceed the height asked for. With --size 800x200 and a chart_height of 320,
  // the note says that the chart is 800x320.
  if (!options.chart.empty() && chart_height(options) > options.chart_height)
    notes.push_back("qxcalc: warning: --size " +
                    std::to_string(options.chart_width) + "x" +
                    std::to_string(options.chart_height) +
                    " leaves too little room for the panels: the chart is " +
                    std::to_string(options.chart_width) + "x" +
                    std::to_string(chart_height(options)));
  for (const std::string& note : notes) print(streams.err, note);

  // The chart comes before the CSV, so a chart that cannot be written leaves the output stream
  // empty. A CSV that fails afterwards leaves the finished chart file in place.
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
    // With no arguments at all, the short usage follows the error message.
    if (argc < 2) std::fputs(kShortUsage, streams.err);
    return kBadInput;
  } catch (const std::bad_alloc&) {
    print(streams.err, "qxcalc: out of memory");
    return kFailure;
  }
}

void keep_freed_blocks() {
#if defined(__GLIBC__)
  // Every block from the heap, kept there when freed: a block that glibc
  // maps of its own (from 32 MB on, whatever the threshold) costs a page
  // fault for every 4 KB of its first touch, every time.
  mallopt(M_MMAP_MAX, 0);
  // Free memory at the top of the heap goes back to the system only once it exceeds 1 GiB (1 << 30
  // bytes).
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
}

}  // namespace qxcalc
