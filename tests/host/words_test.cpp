// The words that ask for indicators and the labels made from them, as
// every front end reads and heads them.
#include "host/words.h"

#include <gtest/gtest.h>

#include <charconv>
#include <string>
#include <vector>

namespace {

// Answers as the callback parse_words is given: nullptr when the whole word is a number, now in
// value, otherwise the reason that an error message carries after the quoted word.
const char* read_number(std::string_view word, float& value) {
  const auto [end, error] =
      std::from_chars(word.data(), word.data() + word.size(), value);
  // All of the word must be used up: from_chars succeeds on "2x" with 2 and stops at the x, so
  // only the end check refuses it. The error check catches a number too large for a float, where
  // the end is reached but value is not set.
  if (word.empty() || end != word.data() + word.size() || error != std::errc())
    return "not a number";
  return nullptr;
}

// The words are views into text, which must outlive them. Two spaces in a row give an empty word
// between them, while a space at the end adds none.
std::vector<std::string_view> split(const std::string& text) {
  std::vector<std::string_view> words;
  std::string_view rest = text;
  while (!rest.empty()) {
    const size_t space = rest.find(' ');
    words.push_back(rest.substr(0, space));
    // Without the npos case, space + 1 would wrap to 0, rest would never shrink and the loop would
    // not end.
    rest = space == std::string_view::npos ? "" : rest.substr(space + 1);
  }
  return words;
}

qxhost::ParsedWords parse(const std::string& text,
                          std::string_view noun = "export",
                          bool series_required = true) {
  return qxhost::parse_words(split(text), read_number, noun, series_required);
}

TEST(Words, LabelsOfEveryShape) {
  const struct {
    const char* words;
    std::vector<std::string> labels;
  } cases[] = {
      {"MTM 10", {"MTM(10)"}},
      {"mtm 10.5", {"MTM(10.5)"}},
      {"EMA --series close 12", {"EMA(close,12)"}},
      {"DMA --series Adj_Close 0.3", {"DMA(Adj_Close,0.3)"}},
      {"VOLXG 5 0 2.0 CYOVAR 5 10 20 60",
       {"VOLXG(5,0,2)", "CYOVAR(5,10,20,60)"}},
      {"DDEXG 1 0 --ext 2.5,0 --data-kind 2", {"DDEXG(1,0,ext=2.5,0,kind=2)"}},
      {"DDEXG 3 0", {"DDEXG(3,0)"}},
  };
  for (const auto& c : cases) {
    const qxhost::ParsedWords parsed = parse(c.words);
    // Stops at the first row that fails to parse, since its labels would mean nothing.
    ASSERT_EQ(parsed.error, "") << c.words;
    std::vector<std::string> labels;
    for (const qxhost::Job& job : parsed.jobs) labels.push_back(job.title());
    EXPECT_EQ(labels, c.labels) << c.words;
  }
}

TEST(Words, FaultsNameTheWordAndWhatIsTaken) {
  const struct {
    const char* words;
    const char* error;
  } cases[] = {
      {"MTM", "wrong number of parameters: MTM takes N, got 'MTM'"},
      {"MTM 10 20", "'20': one parameter too many: MTM takes N"},
      {"10",
       "'10': unknown export; the exports are CYOVAR DDEXG DMA DMKI EMA "
       "KSTVAR MTM VOLXG VR VROC VRXG"},
      {"VR 2x", "'2x': not a number"},
      {"--series close", "'--series': must follow the export it belongs to"},
      {"EMA --series", "'--series': needs a value after it"},
      {"EMA --series a --series b 3", "'--series': given twice"},
      {"MTM --series close 3",
       "'--series': MTM takes no series; its parameters are N"},
      {"EMA 12",
       "missing --series COLUMN: EMA takes --series COLUMN N, got "
       "'EMA 12'"},
      {"DDEXG 1 0 --data-kind 1.5", "'1.5': not a 32-bit whole number"},
      {"DDEXG 1 0 --ext 1", "'1': needs two numbers V1,V2 after it"},
      {"MTM 10 --chart x",
       "'--chart': unknown option; the options are "
       "--series, --ext and --data-kind"},
  };
  // Errors are compared as whole strings, and EXPECT lets the remaining rows run after a mismatch.
  for (const auto& c : cases) EXPECT_EQ(parse(c.words).error, c.error);
}

TEST(Words, TheBindingsLeaveTheSeriesToTheirDefaultAndSayIndicator) {
  // With series_required false, the same "EMA 12" that the table above expects to be refused
  // parses without an error.
  const qxhost::ParsedWords parsed = parse("EMA 12", "indicator", false);
  ASSERT_EQ(parsed.error, "");
  EXPECT_EQ(parsed.jobs.at(0).series_column, "");
  EXPECT_EQ(parse("10", "indicator", false).error,
            "'10': unknown indicator; the indicators are CYOVAR DDEXG DMA "
            "DMKI EMA KSTVAR MTM VOLXG VR VROC VRXG");
}

TEST(Words, AFractionalWholeParameterIsNoted) {
  // A note is no error, so parsing still succeeds. Just one note is expected: 5.5 stands for a
  // whole period, while the fractional 2.5 is accepted as it is.
  const qxhost::ParsedWords parsed = parse("VOLXG 5.5 0 2.5");
  ASSERT_EQ(parsed.error, "");
  EXPECT_EQ(qxhost::fraction_notes(parsed.jobs.at(0)),
            std::vector<std::string>{
                "VOLXG 5.5 0 2.5: the period N 5.5 is taken as 5"});
}

}  // namespace
