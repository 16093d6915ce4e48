/*
 * Turns a list of words into Jobs, and Jobs back into text for titles, syntax lines and notes.
 * parse_words drives one WordParser: take() either starts a job or adds to the last one started,
 * so options and numbers must follow their indicator's name. finish() then checks that the jobs
 * are complete, which take() can't know while words remain. The first fault ends the parse, and no
 * jobs are returned with it.
 */
#include "host/words.h"

#include <cmath>

#include "host/float_text.h"

namespace qxhost {
namespace {

void add_word(Job& job, std::string_view word) {
  job.label += ' ';
  job.label += word;
}

}  // namespace

// Built from the parsed values, whereas `label` keeps the words as typed. `indicator` must be set.
std::string Job::title() const {
  std::string text = indicator->name;
  text += '(';
  // The comma is added here because a number follows in "EMA(close,12)"; the loop below puts
  // commas only between numbers.
  if (!series_column.empty()) text += series_column + ",";
  for (size_t k = 0; k < numbers.size(); ++k) {
    if (k > 0) text += ',';
    append_shortest(text, numbers[k]);
  }
  if (has_ext) {
    text += ",ext=";
    append_shortest(text, ext_value1);
    text += ',';
    append_shortest(text, ext_value2);
  }
  if (has_data_kind) text += ",kind=" + std::to_string(data_kind);
  return text + ')';
}

std::string parameter_syntax(const Indicator& indicator) {
  std::string text;
  for (const Parameter& parameter : indicator.used()) {
    if (!text.empty()) text += ' ';
    text += parameter.symbol;
  }
  // The series fills the first slot, so its symbol gives way to the option. If there is only one
  // symbol, find() returns npos and the whole text is replaced.
  if (indicator.series_first)
    text.replace(0, text.find(' '), "--series COLUMN");
  if (indicator.reads_result) text += " [--ext V1,V2] [--data-kind K]";
  return text;
}

std::vector<std::string> fraction_notes(const Job& job) {
  std::vector<std::string> lines;
  const Indicator& indicator = *job.indicator;
  // `numbers` leaves the series out, so with a series first numbers[0] belongs to parameters[1].
  const size_t offset = indicator.series_first ? 1 : 0;
  for (size_t k = 0; k < job.numbers.size(); ++k) {
    const Parameter& parameter = indicator.parameters[k + offset];
    const float x = job.numbers[k];
    // The finite test is needed for NaN, which never equals its own truncation. Truncation goes
    // toward zero: -2.5 is noted as -2.
    if (!parameter.whole || !std::isfinite(x) || std::trunc(x) == x) continue;
    std::string text =
        job.label + ": the " + parameter.meaning + " " + parameter.symbol + " ";
    append_shortest(text, x);
    text += " is taken as ";
    append_shortest(text, std::trunc(x));
    lines.push_back(text);
  }
  return lines;
}

WordParser::Step WordParser::fault(std::string message) {
  message_ = std::move(message);
  return Step::kFault;
}

int WordParser::number_slots(const Job& job) const {
  return job.indicator->slots - (job.indicator->series_first ? 1 : 0);
}

bool WordParser::is_indicator(std::string_view word) const {
  return find_indicator(word) != nullptr;
}

// Options apply to the last job. Faults found before the value is consumed leave `index` on the
// option, later ones on the value, so the caller quotes the right word.
WordParser::Step WordParser::take(std::span<const std::string_view> words,
                                  size_t& index) {
  const std::string_view word = words[index];
  const bool series = word == "--series", ext = word == "--ext",
             kind = word == "--data-kind";
  if (!series && !ext && !kind) {
    // A single dash passes through, so that "-5" can be read as a number.
    if (word.size() > 1 && word.substr(0, 2) == "--") return Step::kNotMine;
    return take_export_word(word);
  }
  if (jobs_.empty())
    return fault("must follow the " + noun_ + " it belongs to");
  Job& job = jobs_.back();
  add_word(job, word);
  if (series) {
    if (!job.indicator->series_first)
      return fault(std::string(job.indicator->name) +
                   " takes no series; its parameters are " +
                   parameter_syntax(*job.indicator));
    if (!job.series_column.empty()) return fault("given twice");
  }
  if (index + 1 >= words.size()) return fault("needs a value after it");
  const std::string_view value = words[++index];
  add_word(job, value);
  if (series) {
    job.series_column = value;
    return Step::kTaken;
  }
  if (ext) {
    // Splits at the first comma: "2.5,0" gives 2.5 and 0, and anything after a second comma goes
    // to the reader with the second number.
    const size_t comma = value.find(',');
    if (comma == std::string_view::npos)
      return fault("needs two numbers V1,V2 after it");
    if (const char* why = read_(value.substr(0, comma), job.ext_value1))
      return fault(why);
    if (const char* why = read_(value.substr(comma + 1), job.ext_value2))
      return fault(why);
    job.has_ext = true;
    return Step::kTaken;
  }
  float x = 0.0f;
  if (const char* why = read_(value, x)) return fault(why);
  // The range is tested first because casting a float outside int32_t is undefined. The upper
  // bound is exclusive, as 2147483648 is one above the largest int32_t, and the negated form makes
  // NaN fail. 2.5 casts to 2, compares unequal and is refused.
  if (!(x >= -2147483648.0f && x < 2147483648.0f) ||
      static_cast<float>(static_cast<int32_t>(x)) != x)
    return fault("not a 32-bit whole number");
  job.data_kind = static_cast<int32_t>(x);
  job.has_data_kind = true;
  return Step::kTaken;
}

// A number for the current export, or the name of the next one.
WordParser::Step WordParser::take_export_word(std::string_view word) {
  float x = 0.0f;
  const char* why = read_(word, x);
  // Once a job exists, a word that reads as a number is taken as one before any name is looked up.
  if (!jobs_.empty() && why == nullptr) {
    Job& job = jobs_.back();
    if (static_cast<int>(job.numbers.size()) >= number_slots(job))
      return fault(std::string("one parameter too many: ") +
                   job.indicator->name + " takes " +
                   parameter_syntax(*job.indicator));
    job.numbers.push_back(x);
    add_word(job, word);
    return Step::kTaken;
  }
  // The previous job may still lack numbers here; finish() reports that.
  if (const Indicator* indicator = find_indicator(word)) {
    Job job;
    job.indicator = indicator;
    job.label = indicator->name;
    jobs_.push_back(job);
    return Step::kTaken;
  }
  // Names the fault where a number was due: not a number, or out of range.
  if (!jobs_.empty() && static_cast<int>(jobs_.back().numbers.size()) <
                            number_slots(jobs_.back()))
    return fault(why);
  // Either no job has begun or the last one has all its numbers, so only a name could have come:
  // "MTM 10 foo" ends here.
  return fault("unknown " + noun_ + "; the " + noun_ + "s are " +
               indicator_names());
}

std::string WordParser::finish(bool series_required) const {
  for (const Job& job : jobs_) {
    const Indicator& indicator = *job.indicator;
    const std::string expected = std::string(indicator.name) + " takes " +
                                 parameter_syntax(indicator) + ", got '" +
                                 job.label + "'";
    if (series_required && indicator.series_first && job.series_column.empty())
      return "missing --series COLUMN: " + expected;
    // take() refuses surplus numbers, so a mismatch here means too few.
    if (static_cast<int>(job.numbers.size()) != number_slots(job))
      return "wrong number of parameters: " + expected;
  }
  return "";
}

ParsedWords parse_words(std::span<const std::string_view> words,
                        NumberReader read, std::string_view noun,
                        bool series_required) {
  WordParser parser(read, noun);
  ParsedWords parsed;
  // take() may move `i` on to an option's value; the loop's own step then passes both words.
  for (size_t i = 0; i < words.size(); ++i) {
    const WordParser::Step step = parser.take(words, i);
    if (step == WordParser::Step::kTaken) continue;
    const std::string_view why =
        step == WordParser::Step::kFault
            ? std::string_view(parser.message())
            : "unknown option; the options are --series, --ext and "
              "--data-kind";
    // The 4 counts the opening quote and the three characters "': ".
    parsed.error.reserve(words[i].size() + why.size() + 4);
    parsed.error.append(1, '\'').append(words[i]).append("': ").append(why);
    return parsed;
  }
  if (std::string why = parser.finish(series_required); !why.empty()) {
    parsed.error = std::move(why);
    return parsed;
  }
  parsed.jobs = std::move(parser.jobs());
  return parsed;
}

}  // namespace qxhost
