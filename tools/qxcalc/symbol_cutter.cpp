#include "tools/qxcalc/symbol_cutter.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "tools/qxcalc/symbol_index.h"
#include "tools/qxcalc/symbol_input.h"
#include "tools/qxcalc/symbol_outcome.h"
#include "tools/qxcalc/text.h"

namespace qxcalc {
namespace {

// Reads the input files in turn and cuts them into one text per symbol for
// the pipeline. A file that can be read twice is first indexed (in pieces
// at once): when each symbol's rows stand together, each symbol goes to the
// pipeline as its range of bytes, read by the worker that computes it. Any
// other file with a symbol column is gathered whole, symbol by symbol.
class Cutter {
 public:
  Cutter(const Options& options, std::FILE* in, unsigned pieces,
         Pipeline& pipeline, const Writer& writer)
      : options_(options),
        in_(in),
        pieces_(pieces),
        pipeline_(pipeline),
        writer_(writer) {}

  void cut(const std::string& file) {
    std::optional<InputSource> source;
    try {
      source.emplace(file, in_);
    } catch (const InputError& error) {
      submit_fault(fault(symbol_of_file(file), error.message));
      return;
    }
    cut(*source);
  }

  void cut(InputSource& source) {
    const std::string& file = source.name();
    File state(file);
    // Only a regular file can be read twice; a stream is gathered whole.
    if (source.rereadable()) {
      if (cut_in_ranges(state, source.file())) return;
      state = File(file);
      if (!seek_to(source.file(), 0)) {
        submit_fault(fault("", file + ": read error", true));
        return;
      }
    }
    if (!for_each_line(source, [&](std::string_view line, size_t number) {
          take_line(state, line, number);
          return !writer_.stopped();
        })) {
      submit_fault(fault(
          "", source.ok() ? file + ": read error" : source.error(), true));
      return;
    }
    finish_file(state);
  }

 private:
  // What is known of the file being cut.
  struct File {
    explicit File(const std::string& file_name) : name(file_name) {}
    std::reference_wrapper<const std::string> name;
    std::optional<SymbolHeader> header;
    // A file of one symbol, and whether its rows are left out.
    std::optional<SymbolText> current;
    bool current_rejected = false;
    // A gathered file: its symbols in order of appearance, each row's.
    std::unordered_map<std::string, uint32_t> index;
    std::vector<SymbolText> symbols;
    std::vector<std::string> rejections;  // per symbol: empty, or why
    // Per symbol, the rows without a symbol after its rows (reported just
    // before it, as for a file read in ranges); the first leaves it out.
    std::vector<std::vector<Computed>> bad_rows;
    std::vector<uint32_t> row_symbols;
    uint32_t last_symbol = kNoSymbol;
  };

  void submit_fault(Computed computed, bool gathered = false) {
    Item item;
    computed.gathered = gathered;
    item.ready = std::move(computed);
    pipeline_.submit(std::move(item));
  }

  SymbolText start(const File& file, std::string symbol, uint64_t first_line) {
    SymbolText text;
    text.symbol = std::move(symbol);
    text.file = file.name;
    text.header_line = file.header->number;
    text.text = file.header->line;
    text.text += '\n';
    text.first_line = first_line;
    return text;
  }

  // Claims a symbol for `file`; a symbol's rows must all be in one file.
  // Returns why not, or an empty text.
  std::string claim(const std::string& symbol, const std::string& file,
                    uint64_t line) {
    auto [found, claimed] = file_of_symbol_.try_emplace(symbol, file);
    if (claimed) return "";
    return file + ":" + std::to_string(line) + ": symbol " + symbol +
           ": already given in " + found->second +
           "; a symbol's rows must all be in one file, together";
  }

  // A row without a symbol. Its bar is most likely the symbol's whose
  // rows it follows, so that symbol, with a bar missing, is left out.
  Computed bad_row(const File& file, uint64_t line, bool quote_open,
                   const std::string& symbol_before = "") const {
    std::string message =
        file.name.get() + ":" + std::to_string(line) + ": column " +
        std::to_string(*file.header->symbol_column + 1) + " (" +
        file.header->symbol_name + "): " +
        (quote_open ? "no symbol, or its quote not closed" : "no symbol");
    if (!symbol_before.empty())
      message +=
          "; symbol " + symbol_before + ", whose rows it follows, is left out";
    return fault(symbol_before, message);
  }

  // Cuts a file that can be read twice into its symbols' ranges. False
  // when its symbols' rows do not stand together.
  bool cut_in_ranges(File& file, std::FILE* stream) {
    const std::optional<HeaderLine> header_line = read_header_line(stream);
    const std::optional<uint64_t> size = size_of(stream);
    if (!header_line || !size) return false;
    take_header(file, header_line->line, header_line->number);
    if (!file.header->symbol_column) {
      submit_current(file, ByteRange{header_line->end, *size});
      return true;
    }
    const std::optional<SymbolIndex> index = index_symbols(
        file.name, *file.header, header_line->end, *size, pieces_);
    if (!index) return false;
    for (const BadRow& row : index->orphans)
      submit_fault(bad_row(file, row.line, row.quote_open));
    for (const SymbolRun& run : index->runs) {
      if (writer_.stopped()) return true;
      for (const BadRow& row : run.bad_rows)
        submit_fault(bad_row(file, row.line, row.quote_open,
                             &row == &run.bad_rows[0] ? run.symbol : ""));
      std::string rejection = claim(run.symbol, file.name, run.first_line);
      if (!rejection.empty()) {
        submit_fault(fault(run.symbol, rejection));
        continue;
      }
      if (!run.bad_rows.empty()) continue;
      Item item;
      item.text = start(file, run.symbol, run.first_line);
      item.rows_in_file = ByteRange{run.begin, run.end};
      item.many_in_file = true;
      pipeline_.submit(std::move(item));
    }
    if (index->runs.empty() && index->orphans.empty()) submit_no_bars(file);
    return true;
  }

  void submit_no_bars(const File& file) {
    submit_fault(fault(symbol_of_file(file.name),
                       file.name.get() + ":" +
                           std::to_string(file.header->number + 1) +
                           ": no bars after the header"));
  }

  void take_header(File& file, std::string_view line, uint64_t number) {
    file.header = read_symbol_header(line, number, options_.symbol_column);
    if (file.header->symbol_column) return;
    const std::string symbol = symbol_of_file(file.name);
    if (!options_.symbol_column.empty()) {
      submit_fault(fault(
          symbol, file.name.get() + ":" + std::to_string(number) + ": no '" +
                      options_.symbol_column + "' column (--symbol names it)"));
      file.current_rejected = true;
    } else {
      std::string rejection = claim(symbol, file.name, number);
      if (!rejection.empty()) submit_fault(fault(symbol, rejection));
      file.current_rejected = !rejection.empty();
    }
    file.current = start(file, symbol, number + 1);
  }

  // A line of a file read once: a file of one symbol keeps every line; a
  // file with a symbol column is gathered.
  void take_line(File& file, std::string_view line, size_t number) {
    const bool blank = is_blank(line);
    if (!file.header) {
      if (!blank) take_header(file, line, number);
      return;
    }
    if (!file.header->symbol_column) {
      if (!file.current_rejected) append(*file.current, line);
      return;
    }
    if (blank) return;
    std::optional<std::string_view> symbol = symbol_field(
        line, file.header->separator, *file.header->symbol_column, scratch_);
    if (!symbol || symbol->empty()) {
      file.row_symbols.push_back(kNoSymbol);
      if (file.last_symbol == kNoSymbol) {
        submit_fault(bad_row(file, number, !symbol));
        return;
      }
      std::vector<Computed>& bad = file.bad_rows[file.last_symbol];
      bad.push_back(
          bad_row(file, number, !symbol,
                  bad.empty() ? file.symbols[file.last_symbol].symbol : ""));
      return;
    }
    auto [found, added] = file.index.try_emplace(
        std::string(*symbol), static_cast<uint32_t>(file.symbols.size()));
    if (added) {
      file.rejections.push_back(claim(found->first, file.name, number));
      file.symbols.push_back(start(file, found->first, number));
      file.bad_rows.emplace_back();
    }
    file.last_symbol = found->second;
    SymbolText& text = file.symbols[found->second];
    append(text, line);
    text.lines.push_back(number);
    file.row_symbols.push_back(found->second);
  }

  static void append(SymbolText& text, std::string_view line) {
    text.text.append(line.data(), line.size()).push_back('\n');
  }

  void submit_current(File& file,
                      std::optional<ByteRange> rows = std::nullopt) {
    if (file.current && !file.current_rejected) {
      Item item;
      item.text = std::move(*file.current);
      item.rows_in_file = rows;
      pipeline_.submit(std::move(item));
    }
    file.current.reset();
  }

  void finish_file(File& file) {
    if (writer_.stopped()) return;
    if (!file.header) {
      // An empty file: the reader names the fault.
      Item item;
      item.text.symbol = symbol_of_file(file.name);
      item.text.file = file.name;
      pipeline_.submit(std::move(item));
      return;
    }
    if (!file.header->symbol_column) {
      submit_current(file);
      return;
    }
    // Each symbol has one gathered outcome, in the order of the symbols:
    // its bars, or the first fault that leaves it out.
    for (size_t k = 0; k < file.symbols.size(); ++k) {
      std::vector<Computed>& bad = file.bad_rows[k];
      for (size_t b = 0; b < bad.size(); ++b)
        submit_fault(std::move(bad[b]), b == 0);
      if (!file.rejections[k].empty()) {
        submit_fault(fault(file.symbols[k].symbol, file.rejections[k]),
                     bad.empty());
        continue;
      }
      if (!bad.empty()) continue;
      Item item;
      item.text = std::move(file.symbols[k]);
      item.many_in_file = true;
      item.gathered = true;
      pipeline_.submit(std::move(item));
    }
    if (file.row_symbols.empty()) {
      submit_no_bars(file);
      return;
    }
    Computed end;
    end.ends_gathering = true;
    end.row_symbols = std::move(file.row_symbols);
    Item item;
    item.ready = std::move(end);
    pipeline_.submit(std::move(item));
  }

  const Options& options_;
  std::FILE* const in_;  // standard input, for "-"
  const unsigned pieces_;
  Pipeline& pipeline_;
  const Writer& writer_;
  std::unordered_map<std::string, std::string> file_of_symbol_;
  std::string scratch_;  // a symbol field that had to be unquoted
};

}  // namespace

void cut_inputs(const Options& options, const std::vector<std::string>& files,
                InputSource* opened, std::FILE* in, unsigned pieces,
                Pipeline& pipeline, const Writer& writer) {
  Cutter cutter(options, in, pieces, pipeline, writer);
  for (const std::string& file : files) {
    if (writer.stopped()) break;
    if (opened)
      cutter.cut(*opened);
    else
      cutter.cut(file);
  }
}

}  // namespace qxcalc
