/*
 * Puts the outcomes of a run in order: rows go to the output through a buffer, messages to
 * standard error. take() gets each outcome in the input's order and writes its rows at once, or
 * keeps them for a gathered file until the outcome that ends the gathering arrives. The first
 * fault stops the run unless --keep-going is set and the fault is not fatal. finish() comes last,
 * as it flushes the buffer and picks the exit status.
 */
#include "tools/qxcalc/symbol_writer.h"

namespace qxcalc {

void Writer::note(const std::string& line) const {
  const std::string text = printable(line) + "\n";
  std::fwrite(text.data(), 1, text.size(), streams_.err);
}

void Writer::take(Computed&& computed) {
  if (stopped_) return;
  // The end of a gathered file is no symbol's result, so it must not reach the counts or the
  // header check below.
  if (computed.ends_gathering) return write_gathered(computed.row_symbols);
  // A symbol refused twice (a row without a symbol, and given in two
  // files) counts once.
  if (!computed.symbol.empty()) symbols_.insert(computed.symbol);
  // The first good outcome sets the columns for the whole run.
  if (!computed.bad && header_.empty()) header_ = computed.header;
  if (!computed.bad && computed.header != header_) {
    // fault() builds a fresh outcome with `gathered` false, so the flag has to be saved across the
    // assignment.
    const bool gathered = computed.gathered;
    computed = fault(computed.symbol,
                     computed.where + ": symbol " + computed.symbol +
                         ": its columns would be '" +
                         std::string(trim_line(computed.header)) + "', not '" +
                         std::string(trim_line(header_)) +
                         "' as for the symbols before it");
    // Its place among the file's symbols stays taken.
    computed.gathered = gathered;
  }
  const bool stops = computed.bad && (!options_.keep_going || computed.fatal);
  // Faults held from earlier symbols go out before the one that stops the run; other held lines
  // are dropped.
  if (stops) release_held(true);
  for (std::string_view lines = computed.message; !lines.empty();) {
    const size_t end = lines.find('\n');
    std::string line(lines.substr(0, end));
    // While lines are held, later ones queue behind them, which keeps the messages in order.
    if ((computed.gathered || !held_.empty()) && !stops)
      held_.push_back({std::move(line), computed.bad});
    else
      note(line);
    lines.remove_prefix(end == std::string_view::npos ? lines.size() : end + 1);
  }
  if (computed.bad) {
    if (!computed.symbol.empty() &&
        left_out_names_.insert(computed.symbol).second)
      left_out_.add(computed.symbol);
    any_bad_ = true;
    if (stops) stopped_ = true;
  } else {
    count_warnings(computed);
  }
  if (computed.gathered) {
    // A refused symbol is kept too, because row_symbols refers to symbols by their index in
    // gathered_; leaving one out would shift all after it.
    if (!computed.symbol.empty()) gathered_.push_back(std::move(computed));
  } else if (!computed.bad) {
    write(computed.rows);
  }
}

int Writer::finish() {
  // After a stop only faults are still written, but rows accepted before it are flushed all the
  // same.
  release_held(stopped_);
  flush();
  // fflush brings out errors of data still in the stream's buffer; a failed write outranks bad
  // input in the exit status.
  if (std::fflush(streams_.out) != 0 || write_failed_) {
    note("qxcalc: cannot write the output");
    return kFailure;
  }
  if (stopped_) return kBadInput;
  if (missing_ > 0)
    note("qxcalc: warning: " + std::to_string(missing_) +
         (missing_ == 1 ? " missing value" : " missing values") +
         " read as NaN, in " + of_symbols(missing_symbols_.count) + " (" +
         listed(missing_at_, more_missing_ || missing_at_.size() == 10) + ")");
  for (size_t k = 0; k < wrote_nothing_.size(); ++k)
    if (wrote_nothing_[k].count > 0)
      note("qxcalc: warning: " + options_.jobs[k].title() +
           ": no value written for " + of_symbols(wrote_nothing_[k].count) +
           ": " +
           listed(wrote_nothing_[k].first, wrote_nothing_[k].count > 10));
  // Left-out symbols still make the run end with kBadInput, also under --keep-going.
  if (!any_bad_) return 0;
  if (left_out_.count > 0)
    note("qxcalc: " + of_symbols(left_out_.count) +
         " left out: " + listed(left_out_.first, left_out_.count > 10));
  return kBadInput;
}

std::string_view Writer::trim_line(std::string_view line) {
  return line.substr(0, line.find('\n'));
}

std::string Writer::of_symbols(size_t count) const {
  return std::to_string(count) + " of " + std::to_string(symbols_.size()) +
         " symbols";
}

// Symbols keeps ten names but counts on, so `more` has to tell that names are missing from the
// list.
std::string Writer::listed(const std::vector<std::string>& names, bool more) {
  std::string text;
  for (size_t k = 0; k < names.size() && k < 10; ++k)
    text += (k == 0 ? "" : ", ") + names[k];
  return text + (more || names.size() > 10 ? ", ..." : "");
}

void Writer::count_warnings(const Computed& computed) {
  for (size_t k = 0; k < computed.wrote_nothing.size(); ++k)
    if (computed.wrote_nothing[k]) wrote_nothing_[k].add(computed.symbol);
  if (computed.missing == 0) return;
  missing_ += computed.missing;
  missing_symbols_.add(computed.symbol);
  for (const std::string& at : computed.missing_at)
    if (missing_at_.size() < 10) missing_at_.push_back(at);
  // Fewer places than missing values means that some values have no line to list.
  if (computed.missing_at.size() < computed.missing) more_missing_ = true;
}

void Writer::write(std::string_view rows) {
  // The header goes out with the first rows, so a run without rows writes no header.
  if (rows.empty()) return;
  if (!header_written_) {
    out_ += header_;
    header_written_ = true;
  }
  // Rows of 64 KiB or more skip the buffer, which must be flushed first to keep the header and
  // earlier rows ahead of them.
  if (rows.size() >= (1 << 16)) {
    flush();
    if (std::fwrite(rows.data(), 1, rows.size(), streams_.out) != rows.size())
      write_failed_ = true;
    return;
  }
  out_ += rows;
  if (out_.size() >= (1 << 20)) flush();
}

void Writer::flush() {
  if (std::fwrite(out_.data(), 1, out_.size(), streams_.out) != out_.size())
    write_failed_ = true;
  out_.clear();
}

void Writer::write_gathered(const std::vector<uint32_t>& row_symbols) {
  // Counts the rows already used of each symbol. With row_symbols {0, 1, 0} the output is row 0 of
  // symbol 0, row 0 of symbol 1, then row 1 of symbol 0.
  std::vector<size_t> next(gathered_.size(), 0);
  for (uint32_t symbol : row_symbols) {
    if (symbol == kNoSymbol) continue;
    const Computed& computed = gathered_[symbol];
    const size_t row = next[symbol]++;
    if (computed.bad || row >= computed.row_ends.size()) continue;
    // Each row starts where the one before it ends: with row_ends {12, 30}, row 1 is bytes 12 to
    // 30.
    const size_t begin = row == 0 ? 0 : computed.row_ends[row - 1];
    write(std::string_view(computed.rows)
              .substr(begin, computed.row_ends[row] - begin));
  }
  // Emptied so that the indexes of the next gathered file start from 0 again.
  gathered_.clear();
  release_held(false);
}

void Writer::release_held(bool faults_only) {
  for (const Held& held : held_)
    if (held.fault || !faults_only) note(held.line);
  held_.clear();
}

}  // namespace qxcalc
