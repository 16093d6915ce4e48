// The chart's parts on their own: where the date grid puts its lines and
// what it labels them, and text made safe for SVG whatever its bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chart/date_grid.h"
#include "chart/svg_writer.h"

namespace qxchart {
namespace {

// Joins the dates into one string, with date_end holding the offset just past each: "2023-11-01"
// and "2023-11-15" give ends 10 and 20. An empty date still adds an end, so five empty dates give
// five ends of 0 and five records, and the text, the ends and the records stay in step.
Bars bars_dated(const std::string& header,
                const std::vector<std::string>& dates) {
  Bars bars;
  bars.date_header = header;
  for (const std::string& date : dates) {
    bars.date_text += date;
    bars.date_end.push_back(bars.date_text.size());
  }
  bars.records.resize(dates.size());
  return bars;
}

// A chart `width` pixels wide has a plot area 140 narrower.
std::vector<Tick> ticks_at(const Bars& bars, int width) {
  return date_ticks(bars, width - 140.0);
}

struct GridCase {
  const char* what;
  const char* header;
  std::vector<std::string> dates;
  int width;
  std::vector<Tick> ticks;
};

// In the dated cases bar 0 gets no line; a line marks a bar that opens a new hour, day, week or
// month. 1969-12-22 is a Monday too, but as bar 0 it has none. The width sets the spacing: 500
// leaves a plot of 360, and eight half-monthly bars get one line a month.
TEST(DateGrid, LinesAtTheFinestSpacingThatLeavesRoomForLabels) {
  const GridCase cases[] = {
      {"hours, the first bar of a day labelled by its day",
       "date",
       {"2024-03-04 15:00", "2024-03-04 16:00", "2024-03-05 09:00",
        "2024-03-05 10:00"},
       1280,
       {{1, "16:00"}, {2, "Mar 5"}, {3, "10:00"}}},
      {"months, the first of a year labelled by its year",
       "date",
       {"2023-11-01", "2023-11-15", "2023-12-01", "2023-12-15", "2024-01-01",
        "2024-01-15", "2024-02-01", "2024-02-15"},
       500,
       {{2, "Dec"}, {4, "2024"}, {6, "Feb"}}},
      // 1969-12-29 is a Monday: a week counted from 1970 by truncation
      // would begin on the 23rd.
      {"weeks across 1970, from Mondays",
       "date",
       {"1969-12-22", "1969-12-23", "1969-12-24", "1969-12-25", "1969-12-26",
        "1969-12-27", "1969-12-28", "1969-12-29", "1969-12-30", "1969-12-31",
        "1970-01-01", "1970-01-02", "1970-01-03", "1970-01-04"},
       200,
       {{7, "Dec 29"}}},
      {"milliseconds since 1970 as calendar days",
       "time",
       {"1701388800000", "1702684800000", "1704067200000", "1705363200000"},
       500,
       {{1, "Dec 16"}, {2, "Jan 1"}, {3, "Jan 16"}}},
      {"no dates: bars at even intervals",
       "",
       {"", "", "", "", ""},
       1280,
       {{0, "bar 0"}, {1, "bar 1"}, {2, "bar 2"}, {3, "bar 3"}, {4, "bar 4"}}},
  };
  for (const GridCase& c : cases) {
    const std::vector<Tick> ticks =
        ticks_at(bars_dated(c.header, c.dates), c.width);
    // Ticks are reduced to pairs of bar and label, which have == and which GoogleTest can print
    // when they differ.
    std::vector<std::pair<size_t, std::string>> got, want;
    for (const Tick& t : ticks) got.push_back({t.bar, t.label});
    for (const Tick& t : c.ticks) want.push_back({t.bar, t.label});
    EXPECT_EQ(got, want) << c.what;
  }
}

// Malformed input is replaced byte by byte, not once per sequence: F4 90 80 80 would encode a
// value above U+10FFFF and gives four replacements. Well-formed sequences of two and four bytes
// pass unchanged.
TEST(SvgText, EscapesMarkupAndReplacesWhatXmlDoesNotAllow) {
  // U+FFFD in UTF-8.
  const std::string kReplaced = "\xEF\xBF\xBD";
  const std::pair<std::string, std::string> cases[] = {
      {"a&<>\"'", "a&amp;&lt;&gt;&quot;&#39;"},
      {"\x01x\x7F", kReplaced + "x" + kReplaced},
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
      {"\xC0\xAF", kReplaced + kReplaced},                  // overlong
      {"\xED\xA0\x80", kReplaced + kReplaced + kReplaced},  // surrogate
      {"\xEF\xBF\xBE", kReplaced + kReplaced + kReplaced},  // U+FFFE
      {"x\xE2\x82", "x" + kReplaced + kReplaced},           // cut short
      {"\xF4\x90\x80\x80", kReplaced + kReplaced + kReplaced + kReplaced},
  };
  for (const auto& [text, want] : cases) {
    std::string got;
    // The text is appended, so each case needs a string that starts empty.
    append_escaped(got, text);
    EXPECT_EQ(got, want) << text;
  }
}

}  // namespace
}  // namespace qxchart
