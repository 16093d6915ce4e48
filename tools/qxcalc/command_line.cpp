#include "tools/qxcalc/command_line.h"

#include <filesystem>
#include <string_view>
#include <system_error>

#include "tools/qxcalc/text.h"

namespace qxcalc {

const char* const kUsage =
    "usage: qxcalc [--newest-first] [--verbose] [--chart FILE.svg] BARS.csv\n"
    "              EXPORT PARAMETERS... [EXPORT PARAMETERS...]...\n"
    "BARS.csv may be - for standard input. Exports and their parameters:\n"
    "  MTM N | VROC N | VR N | DMKI N | VRXG N M | VOLXG N S K\n"
    "  CYOVAR P1 P2 P3 P4 | KSTVAR P1 P2 P3 P4\n"
    "  EMA --series COLUMN N | DMA --series COLUMN W\n"
    "  DDEXG C L [--ext V1,V2] [--data-kind K]\n"
    "Many symbols: qxcalc [--symbol COLUMN] [--jobs N] [--keep-going]\n"
    "              BARS.csv|FOLDER [MORE.csv|FOLDER]... EXPORT PARAMETERS...\n"
    "  a symbol column (symbol, ticker, <TICKER> or --symbol COLUMN) makes\n"
    "  each symbol its own series; so does each file, or each .csv file of a\n"
    "  folder. --jobs N: symbols computed at once (default: one per core).\n"
    "  --keep-going: report a bad symbol and compute the others.\n";

namespace {

class Parser {
 public:
  Parser(int argc, const char* const* argv) : argc_(argc), argv_(argv) {}

  Options parse() {
    for (index_ = 1; index_ < argc_; ++index_) take(argv_[index_]);
    for (const Job& job : options_.jobs) check_complete(job);
    if (options_.help) return options_;
    if (options_.input.empty()) fail_plain("no input file given");
    if (options_.jobs.empty()) fail_plain("no export given");
    return options_;
  }

 private:
  [[noreturn]] void fail_plain(const std::string& message) const {
    throw InputError{"qxcalc: " + message};
  }
  [[noreturn]] void fail(const std::string& message) const {
    fail_plain("argument " + std::to_string(index_) + " ('" + argv_[index_] +
               "'): " + message);
  }

  // The word after an option.
  std::string_view value() {
    if (index_ + 1 >= argc_) fail("needs a value after it");
    ++index_;
    return argv_[index_];
  }

  static void add_word(Job& job, std::string_view word) {
    job.label += ' ';
    job.label += word;
  }

  Job& current_job() {
    if (options_.jobs.empty()) fail("must follow the export it belongs to");
    add_word(options_.jobs.back(), argv_[index_]);
    return options_.jobs.back();
  }

  float number(std::string_view text) {
    float x = 0.0f;
    switch (parse_float(text, x)) {
      case NumberStatus::kOk:
        return x;
      case NumberStatus::kOutOfRange:
        fail("out of the single-precision range");
      case NumberStatus::kNotANumber:
        break;
    }
    fail("not a number");
  }

  void take(std::string_view word) {
    if (word == "--help" || word == "-h") {
      options_.help = true;
    } else if (word == "--newest-first") {
      options_.newest_first = true;
    } else if (word == "--verbose") {
      options_.verbose = true;
    } else if (word == "--chart") {
      options_.chart = value();
    } else if (word == "--symbol") {
      options_.symbol_column = value();
    } else if (word == "--jobs") {
      float jobs = number(value());
      if (!(jobs >= 1.0f && jobs <= 1024.0f) ||
          static_cast<float>(static_cast<unsigned>(jobs)) != jobs)
        fail("needs a whole number from 1 to 1024");
      options_.parallel_jobs = static_cast<unsigned>(jobs);
    } else if (word == "--keep-going") {
      options_.keep_going = true;
    } else if (word == "--series") {
      Job& job = current_job();
      if (!job.indicator->series_first)
        fail(std::string(job.indicator->name) +
             " takes no series; its parameters are " +
             parameter_syntax(*job.indicator));
      if (!job.series_column.empty()) fail("given twice");
      job.series_column = value();
      add_word(job, argv_[index_]);
    } else if (word == "--ext") {
      Job& job = current_job();
      std::string_view pair = value();
      size_t comma = pair.find(',');
      if (comma == std::string_view::npos)
        fail("needs two numbers V1,V2 after it");
      job.ext_value1 = number(pair.substr(0, comma));
      job.ext_value2 = number(pair.substr(comma + 1));
      add_word(job, pair);
    } else if (word == "--data-kind") {
      Job& job = current_job();
      std::string_view kind = value();
      add_word(job, kind);
      float x = number(kind);
      if (!(x >= -2147483648.0f && x < 2147483648.0f) ||
          static_cast<float>(static_cast<int32_t>(x)) != x)
        fail("not a 32-bit whole number");
      job.data_kind = static_cast<int32_t>(x);
    } else if (word.size() > 1 && word.substr(0, 2) == "--") {
      fail("unknown option");
    } else if (options_.input.empty()) {
      options_.input = word;
    } else {
      take_export_word(word);
    }
  }

  // A number for the current export, or the name of the next one.
  void take_export_word(std::string_view word) {
    if (options_.jobs.empty() && !qxhost::find_indicator(word) &&
        names_a_file(word)) {
      options_.more_inputs.emplace_back(word);
      return;
    }
    float x = 0.0f;
    bool is_number = parse_float(word, x) == NumberStatus::kOk;
    if (!options_.jobs.empty() && is_number) {
      Job& job = options_.jobs.back();
      if (static_cast<int>(job.numbers.size()) >= number_slots(job))
        fail(std::string("one parameter too many: ") + job.indicator->name +
             " takes " + parameter_syntax(*job.indicator));
      job.numbers.push_back(number(word));
      add_word(job, word);
      return;
    }
    if (const qxhost::Indicator* indicator = qxhost::find_indicator(word)) {
      Job job;
      job.indicator = indicator;
      job.label = indicator->name;
      options_.jobs.push_back(job);
      return;
    }
    if (!options_.jobs.empty() &&
        static_cast<int>(options_.jobs.back().numbers.size()) <
            number_slots(options_.jobs.back()))
      number(word);  // names the fault: not a number, or out of range
    fail(std::string("unknown export; the exports are ") +
         qxhost::indicator_names());
  }

  // Another input: a word before the first export that names a file or
  // folder.
  static bool names_a_file(std::string_view word) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::path(std::string(word)),
                                   error);
  }

  static int number_slots(const Job& job) {
    return job.indicator->slots - (job.indicator->series_first ? 1 : 0);
  }

  void check_complete(const Job& job) const {
    const qxhost::Indicator& indicator = *job.indicator;
    std::string expected = std::string(indicator.name) + " takes " +
                           parameter_syntax(indicator) + ", got '" + job.label +
                           "'";
    if (indicator.series_first && job.series_column.empty())
      fail_plain("missing --series COLUMN: " + expected);
    if (static_cast<int>(job.numbers.size()) != number_slots(job))
      fail_plain("wrong number of parameters: " + expected);
  }

  int argc_;
  const char* const* argv_;
  int index_ = 0;
  Options options_;
};

}  // namespace

std::string parameter_syntax(const qxhost::Indicator& indicator) {
  std::string text;
  for (const qxhost::Parameter& parameter : indicator.used()) {
    if (!text.empty()) text += ' ';
    text += parameter.symbol;
  }
  if (indicator.series_first)
    text.replace(0, text.find(' '), "--series COLUMN");
  if (indicator.reads_result) text += " [--ext V1,V2] [--data-kind K]";
  return text;
}

Options parse_command_line(int argc, const char* const* argv) {
  return Parser(argc, argv).parse();
}

}  // namespace qxcalc
