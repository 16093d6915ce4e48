#include "tools/qxcalc/csv_output.h"

#include "tools/qxcalc/text.h"

namespace qxcalc {

std::string report_line(const Job& job, const Outcome& outcome) {
  return job.label + ": returned " + std::to_string(outcome.call.returned) +
         ", look-back " + std::to_string(outcome.call.lookback);
}

void append_csv_header(std::string& text, const Options& options,
                       const Bars& bars) {
  append_csv_field(text, bars.date_header.empty() ? "bar" : bars.date_header);
  if (bars.has_close) text += ",close";
  for (const Job& job : options.jobs) {
    text += ',';
    append_csv_field(text, job.label);
  }
  text += '\n';
}

void append_csv_row(std::string& text, const Options& options, const Bars& bars,
                    const std::vector<Outcome>& outcomes, size_t row) {
  const size_t count = bars.records.size();
  const size_t i = options.newest_first ? count - 1 - row : row;
  if (bars.date_header.empty())
    text += std::to_string(i);
  else
    append_csv_field(text, bars.date(i));
  if (bars.has_close) {
    text += ',';
    append_float(text, bars.records[i].close);
  }
  for (const Outcome& outcome : outcomes) {
    text += ',';
    if (outcome.written[i]) append_float(text, outcome.values[i]);
  }
  text += '\n';
}

bool write_csv(std::FILE* out, const Options& options, const Bars& bars,
               const std::vector<Outcome>& outcomes) {
  std::string text;
  bool ok = true;
  auto flush = [&] {
    ok = ok && std::fwrite(text.data(), 1, text.size(), out) == text.size();
    text.clear();
  };

  if (options.verbose)
    for (size_t k = 0; k < outcomes.size(); ++k)
      text += "# " + report_line(options.jobs[k], outcomes[k]) + "\n";
  append_csv_header(text, options, bars);
  const size_t count = bars.records.size();
  for (size_t row = 0; row < count; ++row) {
    append_csv_row(text, options, bars, outcomes, row);
    if (text.size() >= (1 << 20)) flush();
  }
  flush();
  return ok && std::fflush(out) == 0;
}

}  // namespace qxcalc
