// The words that ask for indicators, as qxcalc's command line, Python's
// frame() and the page take them: "MTM 10", "EMA --series close 12",
// "DDEXG 1 0 --ext 2.5,0 --data-kind 2"; and the label of each request,
// "MTM(10)", "EMA(close,12)", that every front end heads its output with.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/indicators.h"

namespace qxhost {

// One indicator asked for, with its parameters in slot order.
struct Job {
  const Indicator* indicator = nullptr;
  std::string label;           // the words that asked for it, for messages
  std::vector<float> numbers;  // number parameters; after the series, if any
  std::string series_column;   // --series: param1 comes from this column
  float ext_value1 = 0.0f;     // --ext V1,V2
  float ext_value2 = 0.0f;
  int32_t data_kind = 0;  // --data-kind K
  bool has_ext = false, has_data_kind = false;

  // "MTM(10)", "EMA(close,12)", "DDEXG(1,0,ext=2.5,0,kind=2)": the name of
  // its output; a parameter as given, "MTM(10.5)".
  std::string title() const;
};

// Reads one number word into `value`: null when it is one, else why not
// ("not a number", "out of the single-precision range"). Each front end
// reads numbers as it reads its other input.
using NumberReader = const char* (*)(std::string_view word, float& value);

// "N S K", "--series COLUMN N", "C L [--ext V1,V2] [--data-kind K]".
std::string parameter_syntax(const Indicator& indicator);

// "MTM 10.5: the period N 10.5 is taken as 10", for each whole parameter
// given with a fraction.
std::vector<std::string> fraction_notes(const Job& job);

// Takes the words one at a time; the front end handles the words that are
// not the grammar's (its own options, file names).
class WordParser {
 public:
  enum class Step {
    kTaken,    // the word (and the value after an option) was taken
    kNotMine,  // not an indicator's word: the caller's
    kFault,    // a fault, which message() names
  };

  // `noun` is what the front end's messages call an indicator: qxcalc's
  // "export", the bindings' "indicator".
  explicit WordParser(NumberReader read, std::string_view noun = "export")
      : read_(read), noun_(noun) {}

  // Takes words[index]; an option's value moves `index` on to it. On a
  // fault, `index` is the word at fault.
  Step take(std::span<const std::string_view> words, size_t& index);

  // Whether the word can begin an indicator's request or be a number for
  // the one before: false for the front end's own words.
  bool is_indicator(std::string_view word) const;

  // After the last word: "" when each job has its parameters, else why
  // not. Without `series_required` a job that smooths may lack --series.
  std::string finish(bool series_required) const;

  const std::string& message() const { return message_; }
  std::vector<Job>& jobs() { return jobs_; }

 private:
  Step fault(std::string message);
  int number_slots(const Job& job) const;
  Step take_export_word(std::string_view word);

  NumberReader read_;
  std::string noun_;
  std::vector<Job> jobs_;
  std::string message_;
};

// Every job of `words` (qxcalc's words, already split), or a fault as
// "'word': why", in messages that call an indicator `noun`. Without
// `series_required` a series left unnamed stays empty: the front end's
// default.
struct ParsedWords {
  std::vector<Job> jobs;
  std::string error;
};
ParsedWords parse_words(std::span<const std::string_view> words,
                        NumberReader read, std::string_view noun,
                        bool series_required);

}  // namespace qxhost
