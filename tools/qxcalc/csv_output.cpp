/*
 * Builds the CSV output and the one-line reports about each job as strings. write_csv gathers the
 * header and all rows in one buffer and writes it in large pieces, while follow uses the same
 * header and row functions for one bar at a time. Columns line up only while the outcomes come in
 * the order of options.jobs.
 */
#include "tools/qxcalc/csv_output.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "tools/qxcalc/text.h"

namespace qxcalc {

namespace {

// An optional sign, digits with at most one decimal point, an optional
// exponent: "-12", "+1.5", "-.5e-3".
bool is_plain_number(std::string_view text) {
  // std::isdigit is undefined for negative char values, hence the cast.
  const auto digit = [&](size_t i) {
    return i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]));
  };
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  size_t digits = 0;
  for (; digit(i); ++i) ++digits;
  if (i < text.size() && text[i] == '.')
    for (++i; digit(i); ++i) ++digits;
  // Digits on either side of the point count together, so "-.5" passes and "-" or "." does not.
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (!digit(i)) return false;
    while (digit(i)) ++i;
  }
  return i == text.size();
}

}  // namespace

void append_text_cell(std::string& out, std::string_view text) {
  const bool formula_like =
      !text.empty() &&
      std::string_view("=+-@\t\r").find(text[0]) != std::string_view::npos;
  if (!formula_like || is_plain_number(text)) {
    append_csv_field(out, text);
    return;
  }
  std::string quoted;
  quoted.reserve(text.size() + 1);
  // The quote joins the text before append_csv_field sees it, so it becomes part of the cell:
  // "-12+3" is passed on as "'-12+3".
  quoted += '\'';
  quoted += text;
  append_csv_field(out, quoted);
}

std::string verbose_line(const Job& job, const JobOutcome& outcome,
                         const Bars& bars, bool newest_first) {
  std::string text = job.title() + ": ";
  const int64_t first = outcome.written.first();
  if (first < 0) {
    text += "no value written";
  } else {
    const size_t i = static_cast<size_t>(first);
    // Records run oldest first, and rows count from 1 without the header: of 10 bars, index 9 is
    // row 10, or row 1 when the newest comes first.
    const size_t row = newest_first ? bars.records.size() - i : i + 1;
    text += "first value at row " + std::to_string(row);
    if (!bars.date_header.empty())
      text += " (" + std::string(bars.date(i)) + ")";
  }
  return text + "; returned " + std::to_string(outcome.call.returned) +
         "; look-back " + std::to_string(outcome.call.lookback);
}

std::vector<std::string> warnings(const Job& job, const JobOutcome& outcome) {
  std::vector<std::string> lines = qxhost::fraction_notes(job);
  if (!outcome.written.any())
    lines.push_back(job.label + ": no value written (" +
                    std::to_string(outcome.values.size()) +
                    (outcome.values.size() == 1 ? " bar" : " bars") +
                    "; look-back " + std::to_string(outcome.call.lookback) +
                    ")");
  return lines;
}

void append_csv_header(std::string& text, const Options& options,
                       const Bars& bars) {
  append_text_cell(text, bars.date_header.empty() ? "bar" : bars.date_header);
  if (bars.has_close) {
    text += ',';
    append_text_cell(text, bars.close_header);
  }
  for (const Job& job : options.jobs) {
    text += ',';
    append_text_cell(text, job.title());
  }
  text += '\n';
}

void append_csv_row(std::string& text, const Options& options, const Bars& bars,
                    const std::vector<JobOutcome>& outcomes, size_t row) {
  const size_t count = bars.records.size();
  // row must be below count, or the unsigned subtraction wraps.
  const size_t i = options.newest_first ? count - 1 - row : row;
  // The number is the index from 0 in bars; follow passes a single bar, so it replaces this field
  // with its own running count.
  if (bars.date_header.empty())
    text += std::to_string(i);
  else
    append_text_cell(text, bars.date(i));
  if (bars.has_close) {
    text += ',';
    append_float(text, bars.records[i].close);
  }
  for (const JobOutcome& outcome : outcomes) {
    text += ',';
    if (outcome.written[static_cast<int64_t>(i)])
      append_float(text, outcome.values[i]);
  }
  text += '\n';
}

bool write_csv(std::FILE* out, const Options& options, const Bars& bars,
               const std::vector<JobOutcome>& outcomes) {
  std::string text;
  bool ok = true;
  auto flush = [&] {
    // Once a write falls short, ok stays false and nothing more is written, but the buffer is
    // still cleared.
    ok = ok && std::fwrite(text.data(), 1, text.size(), out) == text.size();
    text.clear();
  };

  append_csv_header(text, options, bars);
  const size_t count = bars.records.size();
  for (size_t row = 0; row < count; ++row) {
    append_csv_row(text, options, bars, outcomes, row);
    if (text.size() >= (1 << 20)) flush();
  }
  flush();
  // Text may still sit in the stream's buffer, so success is known only after fflush.
  return ok && std::fflush(out) == 0;
}

}  // namespace qxcalc
