#include "tools/qxcalc/symbols.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "tools/qxcalc/csv_output.h"
#include "tools/qxcalc/pipeline.h"
#include "tools/qxcalc/run.h"
#include "tools/qxcalc/symbol_cutter.h"
#include "tools/qxcalc/symbol_index.h"
#include "tools/qxcalc/symbol_input.h"
#include "tools/qxcalc/symbol_messages.h"
#include "tools/qxcalc/symbol_outcome.h"
#include "tools/qxcalc/symbol_writer.h"
#include "tools/qxcalc/text.h"
#include "tools/qxcalc/tool.h"

namespace qxcalc {
namespace {

constexpr size_t kRowsToMeasure = 64;

struct Context {
  const Options& options;
  const std::vector<qxhost::Routine>& routines;
  const ColumnsWanted& wanted;
};

// `text` is the item's text: its header line and rows.
Computed compute(const Item& item, std::string_view text,
                 const Context& context) {
  const Options& options = context.options;
  const SymbolText& symbol = item.text;
  const bool many_in_file = item.many_in_file;
  Computed computed;
  computed.symbol = symbol.symbol;
  computed.where = where(symbol, 2);
  ReadResult read = read_bars(text, symbol.file, context.wanted);
  if (read.error) return read_fault(symbol, many_in_file, *read.error);
  const Bars bars = std::move(read.bars);
  computed.missing = bars.missing;
  for (size_t line : bars.missing_lines)
    computed.missing_at.push_back(symbol.file + ":" +
                                  std::to_string(symbol.file_line(line)));
  std::string refusal;
  const std::vector<JobOutcome> outcomes =
      run_jobs(context.routines, options.jobs, bars, refusal);
  if (!refusal.empty())
    return fault(symbol.symbol,
                 computed.where + ": symbol " + symbol.symbol + ": " + refusal);
  for (size_t k = 0; k < outcomes.size(); ++k) {
    const Job& job = options.jobs[k];
    const JobOutcome& outcome = outcomes[k];
    computed.wrote_nothing.push_back(!outcome.written.any());
    if (options.verbose)
      computed.message +=
          computed.where + ": symbol " + symbol.symbol + ": " +
          verbose_line(job, outcome, bars, options.newest_first) + "\n";
  }
  computed.header = "symbol,";
  append_csv_header(computed.header, options, bars);
  const size_t count = bars.records.size();
  // Only the rows of a gathered file are put back in the file's order.
  if (item.gathered) computed.row_ends.reserve(count);
  std::string symbol_cell;
  append_text_cell(symbol_cell, symbol.symbol);
  symbol_cell += ',';
  for (size_t row = 0; row < count; ++row) {
    // Room for every row, from those so far (a quarter more: the first
    // rows lack the values of the look-back), instead of the text's
    // growing by doubling, with a copy each time.
    if (row == kRowsToMeasure) {
      const size_t per_row = computed.rows.size() / row * 5 / 4;
      if (per_row <= SIZE_MAX / count) computed.rows.reserve(per_row * count);
    }
    computed.rows += symbol_cell;
    append_csv_row(computed.rows, options, bars, outcomes, row);
    if (item.gathered) computed.row_ends.push_back(computed.rows.size());
  }
  return computed;
}

unsigned worker_count(const Options& options) {
  if (options.parallel_jobs != 0) return options.parallel_jobs;
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : cores;
}

}  // namespace

bool has_many_inputs(const Options& options) {
  if (!options.more_inputs.empty()) return true;
  std::error_code error;
  return options.input != "-" &&
         std::filesystem::is_directory(options.input, error);
}

bool has_symbol_column(const Options& options,
                       const std::optional<PeekedHeader>& header) {
  if (!options.symbol_column.empty()) return true;
  return header &&
         read_symbol_header(header->line, header->number, options.symbol_column)
             .symbol_column.has_value();
}

int run_many_symbols(const Options& options,
                     const std::vector<qxhost::Routine>& routines,
                     const ColumnsWanted& wanted, const Streams& streams,
                     InputSource* opened) {
  if (!options.chart.empty())
    throw InputError{"qxcalc: --chart draws one series, not many symbols"};
  const std::vector<std::string> files = input_files(options);
  const Context context{options, routines, wanted};
  Writer writer(options, streams);
  const unsigned workers = worker_count(options);
  {
    std::vector<RangeReader> readers(workers);
    // Symbols wait in the window for the oldest, whose worker may have to
    // wait for a core: with room for several symbols a worker, the others
    // compute ahead meanwhile. A symbol not yet started is a range of the
    // file, not its text.
    Pipeline pipeline(
        workers, 4 * static_cast<size_t>(workers),
        [&context, &readers](Item& item, unsigned worker) {
          if (item.ready) return std::move(*item.ready);
          std::string_view text = item.text.text;
          if (item.rows_in_file) {
            const std::optional<std::string_view> read = readers[worker].read(
                item.text.file, item.text.text, item.rows_in_file->begin,
                item.rows_in_file->end);
            if (!read) return fault("", item.text.file + ": read error", true);
            text = *read;
          }
          Computed computed = compute(item, text, context);
          computed.gathered = item.gathered;
          return computed;
        },
        [&writer](Computed&& computed) { writer.take(std::move(computed)); });
    cut_inputs(options, files, opened, streams.in, workers, pipeline, writer);
    if (!writer.stopped()) pipeline.finish();
  }
  return writer.finish();
}

}  // namespace qxcalc
