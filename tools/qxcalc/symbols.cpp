#include "tools/qxcalc/symbols.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "tools/qxcalc/csv_output.h"
#include "tools/qxcalc/run.h"
#include "tools/qxcalc/symbol_index.h"
#include "tools/qxcalc/symbol_input.h"
#include "tools/qxcalc/text.h"
#include "tools/qxcalc/tool.h"

namespace qxcalc {
namespace {

// A row of a gathered file that belongs to no symbol.
constexpr uint32_t kNoSymbol = UINT32_MAX;

// What one symbol gives, in the order of the input: its output rows, or why
// it has none. The same type carries a fault found while cutting the input
// and the end of a file whose rows were gathered.
struct Computed {
  std::string symbol;   // empty for a fault that belongs to no symbol
  std::string where;    // "FILE:LINE" of the symbol's first row
  bool bad = false;     // no rows: `message` says why
  bool fatal = false;   // a fault of a whole file: ends the run regardless
  std::string message;  // lines for standard error
  std::string header;   // the header row that the rows go under
  std::string rows;
  std::vector<size_t> row_ends;  // the end of each row in `rows`
  // For the warnings at the end: the exports that wrote nothing, the values
  // read as NaN and the first lines that hold one.
  std::vector<uint8_t> wrote_nothing;
  size_t missing = 0;
  std::vector<std::string> missing_at;
  // The file's rows are not grouped by symbol: the rows wait for the end
  // of the file, which puts them back in the file's order.
  bool gathered = false;
  bool ends_gathering = false;
  std::vector<uint32_t> row_symbols;  // at the end: each row's symbol
};

struct Context {
  const Options& options;
  const std::vector<qxhost::Routine>& routines;
  const ColumnsWanted& wanted;
};

Computed fault(std::string symbol, std::string message, bool fatal = false) {
  Computed computed;
  computed.symbol = std::move(symbol);
  computed.bad = true;
  computed.fatal = fatal;
  computed.message = std::move(message) + "\n";
  return computed;
}

std::string where(const SymbolText& symbol, size_t text_line) {
  return symbol.file + ":" + std::to_string(symbol.file_line(text_line));
}

// The reader's words about the text of one symbol with the lines of the
// file: each number after "line " or "lines " (a list of them too).
std::string with_file_lines(std::string_view text, const SymbolText& symbol) {
  std::string out;
  for (;;) {
    const size_t found = text.find("line");
    if (found == std::string_view::npos) break;
    size_t at = found + 4;
    if (at < text.size() && text[at] == 's') ++at;
    out.append(text.substr(0, at));
    text.remove_prefix(at);
    while (text.size() > 1 && text[0] == ' ' &&
           std::isdigit(static_cast<unsigned char>(text[1]))) {
      size_t line = 0;
      auto [end, error] =
          std::from_chars(text.data() + 1, text.data() + text.size(), line);
      if (error != std::errc()) break;
      out += ' ';
      out += std::to_string(symbol.file_line(line));
      text.remove_prefix(static_cast<size_t>(end - text.data()));
      if (text.empty() || text[0] != ',') break;
      out += ',';
      text.remove_prefix(1);
    }
  }
  out.append(text);
  return out;
}

// The reader's refusal of the text of one symbol as "FILE:LINE: symbol S:
// what", with the lines of the file. A fault of the header row is the
// whole file's when the file holds many symbols.
Computed read_fault(const SymbolText& symbol, bool many_in_file,
                    const ReadError& error) {
  const bool located = error.line != 0;
  const bool of_file = many_in_file && located && error.line <= 1;
  const std::string place = located ? where(symbol, error.line) : symbol.file;
  return fault(symbol.symbol,
               place + ": " +
                   (of_file ? "" : "symbol " + symbol.symbol + ": ") +
                   with_file_lines(error.located_text(), symbol),
               of_file);
}

Computed compute(const SymbolText& symbol, bool many_in_file,
                 const Context& context) {
  const Options& options = context.options;
  Computed computed;
  computed.symbol = symbol.symbol;
  computed.where = where(symbol, 2);
  ReadResult read = read_bars(symbol.text, symbol.file, context.wanted);
  if (read.error) return read_fault(symbol, many_in_file, *read.error);
  const Bars bars = std::move(read.bars);
  computed.missing = bars.missing;
  for (size_t line : bars.missing_lines)
    computed.missing_at.push_back(symbol.file + ":" +
                                  std::to_string(symbol.file_line(line)));
  std::string refusal;
  const std::vector<Outcome> outcomes =
      run_jobs(context.routines, options.jobs, bars, refusal);
  if (!refusal.empty())
    return fault(symbol.symbol,
                 computed.where + ": symbol " + symbol.symbol + ": " + refusal);
  for (size_t k = 0; k < outcomes.size(); ++k) {
    const Job& job = options.jobs[k];
    const Outcome& outcome = outcomes[k];
    computed.wrote_nothing.push_back(std::find(outcome.written.begin(),
                                               outcome.written.end(),
                                               1) == outcome.written.end());
    if (options.verbose)
      computed.message +=
          computed.where + ": symbol " + symbol.symbol + ": " +
          verbose_line(job, outcome, bars, options.newest_first) + "\n";
  }
  computed.header = "symbol,";
  append_csv_header(computed.header, options, bars);
  const size_t count = bars.records.size();
  computed.row_ends.reserve(count);
  for (size_t row = 0; row < count; ++row) {
    append_csv_field(computed.rows, symbol.symbol);
    computed.rows += ',';
    append_csv_row(computed.rows, options, bars, outcomes, row);
    computed.row_ends.push_back(computed.rows.size());
  }
  return computed;
}

// What the input gives the pipeline: a symbol to compute, or an outcome
// known already (a fault found while cutting, the end of a gathered file).
struct Item {
  SymbolText text;
  bool many_in_file = false;  // the file has a symbol column
  bool gathered = false;
  std::optional<Computed> ready;
};

// Computes items on worker threads and hands their outcomes to `deliver`,
// on the thread that submits, in the order they were submitted. At most
// `window` items are between submission and delivery, which bounds the
// memory to that many symbols.
class Pipeline {
 public:
  using Work = std::function<Computed(Item&)>;
  using Deliver = std::function<void(Computed&&)>;

  Pipeline(unsigned workers, size_t window, Work work, Deliver deliver)
      : window_limit_(window),
        work_(std::move(work)),
        deliver_(std::move(deliver)) {
    for (unsigned k = 0; k < workers; ++k)
      threads_.emplace_back([this] { serve(); });
  }

  // Items not yet started are dropped; those being computed are finished.
  ~Pipeline() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    work_ready_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }

  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;

  // Queues an item; while the window is full, delivers the oldest as it
  // completes. Delivers whatever has completed in order meanwhile.
  void submit(Item item) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (window_.size() >= window_limit_) deliver_oldest(lock);
    window_.push_back(Slot{std::move(item), {}, nullptr, false});
    work_ready_.notify_one();
    while (!window_.empty() && window_.front().done) deliver_oldest(lock);
  }

  // Delivers everything submitted.
  void finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!window_.empty()) deliver_oldest(lock);
  }

 private:
  struct Slot {
    Item item;
    Computed outcome;
    std::exception_ptr failure;
    bool done;
  };

  void deliver_oldest(std::unique_lock<std::mutex>& lock) {
    completed_.wait(lock, [this] { return window_.front().done; });
    Slot slot = std::move(window_.front());
    window_.pop_front();
    ++delivered_;
    lock.unlock();
    if (slot.failure) std::rethrow_exception(slot.failure);
    deliver_(std::move(slot.outcome));
    lock.lock();
  }

  void serve() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      work_ready_.wait(lock, [this] {
        return stopping_ || started_ < delivered_ + window_.size();
      });
      if (stopping_) return;
      // Slots stay where they are while others are added or delivered.
      Slot& slot = window_[started_ - delivered_];
      ++started_;
      lock.unlock();
      try {
        slot.outcome = work_(slot.item);
      } catch (...) {
        slot.failure = std::current_exception();
      }
      slot.item = Item{};
      lock.lock();
      slot.done = true;
      completed_.notify_all();
    }
  }

  const size_t window_limit_;
  const Work work_;
  const Deliver deliver_;
  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable completed_;
  std::deque<Slot> window_;  // from the oldest undelivered item on
  size_t delivered_ = 0;     // items delivered so far
  size_t started_ = 0;       // items taken by a worker so far
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// Writes the outcomes in the order of the input: the long-format CSV on
// standard output, the messages on standard error.
class Writer {
 public:
  Writer(const Options& options, const Streams& streams)
      : options_(options),
        streams_(streams),
        wrote_nothing_(options.jobs.size()) {}

  bool stopped() const { return stopped_; }

  // A line on standard error, with any byte that is not UTF-8 escaped.
  void note(const std::string& line) const {
    const std::string text = printable(line) + "\n";
    std::fwrite(text.data(), 1, text.size(), streams_.err);
  }

  void take(Computed&& computed) {
    if (stopped_) return;
    if (computed.ends_gathering) return write_gathered(computed.row_symbols);
    if (!computed.symbol.empty()) ++symbols_;
    if (!computed.bad && header_.empty()) header_ = computed.header;
    if (!computed.bad && computed.header != header_) {
      computed = fault(computed.symbol,
                       computed.where + ": symbol " + computed.symbol +
                           ": its columns would be '" +
                           std::string(trim_line(computed.header)) +
                           "', not '" + std::string(trim_line(header_)) +
                           "' as for the symbols before it");
    }
    for (std::string_view lines = computed.message; !lines.empty();) {
      const size_t end = lines.find('\n');
      note(std::string(lines.substr(0, end)));
      lines.remove_prefix(end == std::string_view::npos ? lines.size()
                                                        : end + 1);
    }
    if (computed.bad) {
      if (!computed.symbol.empty()) left_out_.push_back(computed.symbol);
      any_bad_ = true;
      if (!options_.keep_going || computed.fatal) stopped_ = true;
    } else {
      count_warnings(computed);
    }
    if (computed.gathered) {
      if (!computed.symbol.empty()) gathered_.push_back(std::move(computed));
    } else if (!computed.bad) {
      write(computed.rows);
    }
  }

  // Flushes the output, sums up the warnings and what --keep-going left
  // out, and returns the exit status.
  int finish() {
    flush();
    if (std::fflush(streams_.out) != 0 || write_failed_) {
      note("qxcalc: cannot write the output");
      return kFailure;
    }
    if (stopped_) return kBadInput;
    if (missing_ > 0)
      note("qxcalc: warning: " + std::to_string(missing_) +
           (missing_ == 1 ? " missing value" : " missing values") +
           " read as NaN, in " + of_symbols(missing_symbols_.count) + " (" +
           listed(missing_at_, more_missing_ || missing_at_.size() == 10) +
           ")");
    for (size_t k = 0; k < wrote_nothing_.size(); ++k)
      if (wrote_nothing_[k].count > 0)
        note("qxcalc: warning: " + options_.jobs[k].title() +
             ": no value written for " + of_symbols(wrote_nothing_[k].count) +
             ": " +
             listed(wrote_nothing_[k].first, wrote_nothing_[k].count > 10));
    if (!any_bad_) return 0;
    if (!left_out_.empty()) {
      const std::vector<std::string> first(
          left_out_.begin(),
          left_out_.begin() +
              static_cast<ptrdiff_t>(std::min<size_t>(left_out_.size(), 10)));
      note("qxcalc: " + of_symbols(left_out_.size()) +
           " left out: " + listed(first, left_out_.size() > 10));
    }
    return kBadInput;
  }

 private:
  static std::string_view trim_line(std::string_view line) {
    return line.substr(0, line.find('\n'));
  }

  std::string of_symbols(size_t count) const {
    return std::to_string(count) + " of " + std::to_string(symbols_) +
           " symbols";
  }

  // The first ten of `names`, then "..." when there are more.
  static std::string listed(const std::vector<std::string>& names, bool more) {
    std::string text;
    for (size_t k = 0; k < names.size() && k < 10; ++k)
      text += (k == 0 ? "" : ", ") + names[k];
    return text + (more || names.size() > 10 ? ", ..." : "");
  }

  void count_warnings(const Computed& computed) {
    for (size_t k = 0; k < computed.wrote_nothing.size(); ++k)
      if (computed.wrote_nothing[k]) wrote_nothing_[k].add(computed.symbol);
    if (computed.missing == 0) return;
    missing_ += computed.missing;
    missing_symbols_.add(computed.symbol);
    for (const std::string& at : computed.missing_at)
      if (missing_at_.size() < 10) missing_at_.push_back(at);
    if (computed.missing_at.size() < computed.missing) more_missing_ = true;
  }

  void write(std::string_view rows) {
    if (rows.empty()) return;
    if (!header_written_) {
      out_ += header_;
      header_written_ = true;
    }
    if (rows.size() >= (1 << 16)) {
      flush();
      if (std::fwrite(rows.data(), 1, rows.size(), streams_.out) != rows.size())
        write_failed_ = true;
      return;
    }
    out_ += rows;
    if (out_.size() >= (1 << 20)) flush();
  }

  void flush() {
    if (std::fwrite(out_.data(), 1, out_.size(), streams_.out) != out_.size())
      write_failed_ = true;
    out_.clear();
  }

  // The rows of a gathered file, in the file's order.
  void write_gathered(const std::vector<uint32_t>& row_symbols) {
    std::vector<size_t> next(gathered_.size(), 0);
    for (uint32_t symbol : row_symbols) {
      if (symbol == kNoSymbol) continue;
      const Computed& computed = gathered_[symbol];
      const size_t row = next[symbol]++;
      if (computed.bad || row >= computed.row_ends.size()) continue;
      const size_t begin = row == 0 ? 0 : computed.row_ends[row - 1];
      write(std::string_view(computed.rows)
                .substr(begin, computed.row_ends[row] - begin));
    }
    gathered_.clear();
  }

  const Options& options_;
  const Streams streams_;
  bool stopped_ = false;
  bool any_bad_ = false;
  bool write_failed_ = false;
  size_t symbols_ = 0;
  std::vector<std::string> left_out_;
  std::string header_;
  bool header_written_ = false;
  std::string out_;
  std::vector<Computed> gathered_;
  // Warnings: per export the symbols for which it wrote nothing, and the
  // missing values with their symbols and first lines.
  struct Symbols {
    size_t count = 0;
    std::vector<std::string> first;  // the first ten
    void add(const std::string& symbol) {
      if (first.size() < 10) first.push_back(symbol);
      ++count;
    }
  };
  std::vector<Symbols> wrote_nothing_;
  size_t missing_ = 0;
  bool more_missing_ = false;  // lines beyond those listed
  Symbols missing_symbols_;
  std::vector<std::string> missing_at_;  // the first ten lines
};

// Reads the input files in turn and cuts them into one text per symbol for
// the pipeline. A file that can be read twice is first indexed (in pieces
// at once): when each symbol's rows stand together, each symbol is read as
// one range and goes to the pipeline before the next is read. Any other
// file with a symbol column is gathered whole, symbol by symbol.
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
    std::FILE* stream = file == "-" ? in_ : std::fopen(file.c_str(), "rb");
    if (!stream) {
      submit_fault(fault(symbol_of_file(file),
                         file + ": cannot open: " + std::strerror(errno)));
      return;
    }
    struct Closer {
      std::FILE* stream;
      ~Closer() {
        if (stream != in) std::fclose(stream);
      }
      std::FILE* in;
    } closer{stream, in_};
    File state(file);
    // A stream that cannot be read twice (standard input, a pipe) is
    // gathered whole.
    if (stream != in_ && seek_to(stream, 0)) {
      if (cut_in_ranges(state, stream)) return;
      state = File(file);
      if (!seek_to(stream, 0)) {
        submit_fault(fault("", file + ": read error", true));
        return;
      }
    }
    if (!for_each_line(stream, [&](std::string_view line, size_t number) {
          take_line(state, line, number);
          return !writer_.stopped();
        })) {
      submit_fault(fault("", file + ": read error", true));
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
    // before it, as for a file read in ranges).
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

  SymbolText start(const File& file, std::string symbol, size_t first_line) {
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

  std::string bad_row_message(const File& file, uint64_t line,
                              bool quote_open) const {
    return file.name.get() + ":" + std::to_string(line) + ": column " +
           std::to_string(*file.header->symbol_column + 1) + " (" +
           file.header->symbol_name + "): " +
           (quote_open ? "no symbol, or its quote not closed" : "no symbol");
  }

  // Reads a file that can be read twice symbol by symbol, each as one
  // range. False when its symbols' rows do not stand together.
  bool cut_in_ranges(File& file, std::FILE* stream) {
    const std::optional<HeaderLine> header_line = read_header_line(stream);
    const std::optional<uint64_t> size = size_of(stream);
    if (!header_line || !size) return false;
    take_header(file, header_line->line, header_line->number);
    if (!file.header->symbol_column) {
      if (!file.current_rejected &&
          !read_range(stream, header_line->end, *size, file.current->text))
        return false;
      submit_current(file);
      return true;
    }
    const std::optional<SymbolIndex> index = index_symbols(
        file.name, *file.header, header_line->end, *size, pieces_);
    if (!index) return false;
    for (const BadRow& row : index->orphans)
      submit_fault(fault("", bad_row_message(file, row.line, row.quote_open)));
    for (const SymbolRun& run : index->runs) {
      if (writer_.stopped()) return true;
      for (const BadRow& row : run.bad_rows)
        submit_fault(
            fault("", bad_row_message(file, row.line, row.quote_open)));
      std::string rejection = claim(run.symbol, file.name, run.first_line);
      if (!rejection.empty()) {
        submit_fault(fault(run.symbol, rejection));
        continue;
      }
      Item item;
      item.text = start(file, run.symbol, run.first_line);
      const size_t rows_begin = item.text.text.size();
      if (!read_range(stream, run.begin, run.end, item.text.text)) {
        submit_fault(fault("", file.name.get() + ": read error", true));
        return true;
      }
      // A bad row turns blank, so that the others keep their numbers.
      for (const BadRow& row : run.bad_rows)
        std::fill_n(item.text.text.begin() + rows_begin +
                        static_cast<ptrdiff_t>(row.offset - run.begin),
                    row.length, ' ');
      item.many_in_file = true;
      pipeline_.submit(std::move(item));
    }
    if (index->runs.empty() && index->orphans.empty())
      submit_fault(fault(symbol_of_file(file.name),
                         file.name.get() + ":" +
                             std::to_string(header_line->number + 1) +
                             ": no bars after the header"));
    return true;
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
      Computed bad = fault("", bad_row_message(file, number, !symbol));
      if (file.last_symbol == kNoSymbol)
        submit_fault(std::move(bad));
      else
        file.bad_rows[file.last_symbol].push_back(std::move(bad));
      file.row_symbols.push_back(kNoSymbol);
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

  void submit_current(File& file) {
    if (file.current && !file.current_rejected) {
      Item item;
      item.text = std::move(*file.current);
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
    for (size_t k = 0; k < file.symbols.size(); ++k) {
      for (Computed& bad : file.bad_rows[k]) submit_fault(std::move(bad));
      if (!file.rejections[k].empty()) {
        submit_fault(fault(file.symbols[k].symbol, file.rejections[k]), true);
        continue;
      }
      Item item;
      item.text = std::move(file.symbols[k]);
      item.many_in_file = true;
      item.gathered = true;
      pipeline_.submit(std::move(item));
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

unsigned worker_count(const Options& options) {
  if (options.parallel_jobs != 0) return options.parallel_jobs;
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : cores;
}

}  // namespace

bool has_many_symbols(const Options& options) {
  if (!options.more_inputs.empty() || !options.symbol_column.empty())
    return true;
  if (options.input == "-") return false;
  std::error_code error;
  if (std::filesystem::is_directory(options.input, error)) return true;
  return file_has_symbol_column(options.input, options.symbol_column);
}

int run_many_symbols(const Options& options,
                     const std::vector<qxhost::Routine>& routines,
                     const ColumnsWanted& wanted, const Streams& streams) {
  if (!options.chart.empty())
    throw InputError{"qxcalc: --chart draws one series, not many symbols"};
  const std::vector<std::string> files = input_files(options);
  const Context context{options, routines, wanted};
  Writer writer(options, streams);
  const unsigned workers = worker_count(options);
  {
    Pipeline pipeline(
        workers, 2 * static_cast<size_t>(workers),
        [&context](Item& item) {
          if (item.ready) return std::move(*item.ready);
          Computed computed = compute(item.text, item.many_in_file, context);
          computed.gathered = item.gathered;
          return computed;
        },
        [&writer](Computed&& computed) { writer.take(std::move(computed)); });
    Cutter cutter(options, streams.in, workers, pipeline, writer);
    for (const std::string& file : files) {
      if (writer.stopped()) break;
      cutter.cut(file);
    }
    if (!writer.stopped()) pipeline.finish();
  }
  return writer.finish();
}

}  // namespace qxcalc
