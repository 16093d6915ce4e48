// The output of a run over many symbols, written in the input's order.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "tools/qxcalc/command_line.h"
#include "tools/qxcalc/symbol_outcome.h"
#include "tools/qxcalc/text.h"
#include "tools/qxcalc/tool.h"

namespace qxcalc {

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
  void note(const std::string& line) const;

  void take(Computed&& computed);

  // Flushes the output, sums up the warnings and what --keep-going left
  // out, and returns the exit status.
  int finish();

 private:
  static std::string_view trim_line(std::string_view line);

  std::string of_symbols(size_t count) const;

  // The first ten of `names`, then "..." when there are more.
  static std::string listed(const std::vector<std::string>& names, bool more);

  void count_warnings(const Computed& computed);

  void write(std::string_view rows);

  void flush();

  // The rows of a gathered file, in the file's order.
  void write_gathered(const std::vector<uint32_t>& row_symbols);

  // Writes the held lines, or only the faults among them.
  void release_held(bool faults_only);

  const Options& options_;
  const Streams streams_;
  bool stopped_ = false;
  bool any_bad_ = false;
  bool write_failed_ = false;
  std::string header_;
  bool header_written_ = false;
  std::string out_;
  std::vector<Computed> gathered_;
  // The lines for standard error of a gathered file's symbols, which go
  // out with its rows: a run that stops first writes only its faults.
  struct Held {
    std::string line;
    bool fault;
  };
  std::vector<Held> held_;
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
  std::unordered_set<std::string> symbols_;
  Symbols left_out_;
  std::unordered_set<std::string> left_out_names_;
  std::vector<Symbols> wrote_nothing_;
  size_t missing_ = 0;
  bool more_missing_ = false;  // lines beyond those listed
  Symbols missing_symbols_;
  std::vector<std::string> missing_at_;  // the first ten lines
};

}  // namespace qxcalc
