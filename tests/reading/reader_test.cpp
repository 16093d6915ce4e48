// The reader as other tools call it: rows that come without their header
// (one symbol's rows of a longer file) keep the file's line numbers in
// messages, and text in memory reads as a file does.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "host/indicators.h"
#include "reader/bars_csv.h"

namespace qxreader {
namespace {

// Asks for the close alone. The text "MTM 1" is what the message about a missing column names as
// the reader of that column.
ColumnsWanted close_wanted() {
  ColumnsWanted wanted;
  wanted.fields.push_back({qxhost::kClose, "", "MTM 1"});
  return wanted;
}

// Gives "" when the read succeeds, so a test that expects a message fails on the comparison.
// first_line is the number that the first of the rows has in the longer file.
std::string message_of(std::string_view header, std::string_view rows,
                       size_t first_line) {
  ReadResult read =
      read_bars(header, rows, "long.csv", close_wanted(), first_line);
  return read.error ? read.error->message() : "";
}

TEST(Reader, RowsApartFromTheirHeaderKeepTheirLineNumbers) {
  const ColumnsWanted wanted = close_wanted();
  Bars bars = read_bars("date,close", "2024-01-01,10\n\n2024-01-02,12\n",
                        "long.csv", wanted, 40)
                  .bars;
  ASSERT_EQ(bars.records.size(), 2u);
  EXPECT_EQ(bars.records[1].close, 12.0f);
  EXPECT_EQ(bars.date(1), "2024-01-02");
  EXPECT_EQ(message_of("date,close", "2024-01-01,10\n\n2024-01-02,x\n", 40),
            "long.csv:42: column 2 (close): not a number: 'x'");
  EXPECT_EQ(message_of("date,close", "2024-01-02,10\n2024-01-01,12\n", 7),
            "long.csv: the dates run from newest to oldest ('2024-01-02' on "
            "line 7, '2024-01-01' on line 8): give --newest-first");
  EXPECT_EQ(message_of("date,last", "2024-01-02,10\n", 7),
            "long.csv:1: no close column (MTM 1 reads it); the columns are "
            "date, last; --map close=COLUMN reads another");
}

TEST(Reader, RolesOutsideTheOnesAskedForAreNeitherFoundNorRefused) {
  const std::vector<std::string> names = {"Date", "Timestamp", "<CLOSE>"};
  EXPECT_TRUE(find_roles(names, {}).error);  // two columns for the date
  // Limited to the close, the search no longer trips over the two date columns. Roles hold indexes
  // from 0, so "<CLOSE>" is 2.
  RolesResult found = find_roles(names, {}, {}, {"close"});
  ASSERT_FALSE(found.error);
  EXPECT_EQ(found.roles.close, 2u);
  EXPECT_FALSE(found.roles.date);
  found = find_roles(names, {{"date", "Timestamp"}}, {}, {"close"});
  ASSERT_FALSE(found.error);
  EXPECT_EQ(found.roles.date, 1u);  // a choice is looked for all the same
  // The choice names a column that is not there, which is an error even though volume is not among
  // the roles asked for.
  EXPECT_TRUE(find_roles(names, {{"volume", "Vol"}}, {}, {"close"}).error);
}

TEST(Reader, TextAndFileReadAlike) {
  // Semicolons part the fields, so the comma in 1,5 is a decimal one, and null stands for a
  // missing value.
  const std::string text = "date;close\n2024-01-01;1,5\n2024-01-02;null\n";
  const ColumnsWanted wanted = close_wanted();
  Bars from_text = read_bars(std::string_view(text), "a.csv", wanted).bars;
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  std::fwrite(text.data(), 1, text.size(), file);
  // Writing left the position at the end of the file; reading has to start from the header.
  std::rewind(file);
  Bars from_file = read_bars(file, "a.csv", wanted).bars;
  // Closed before the assertions, because a failing ASSERT returns from the test at once and would
  // leave the file open.
  std::fclose(file);
  ASSERT_EQ(from_text.records.size(), 2u);
  ASSERT_EQ(from_file.records.size(), 2u);
  EXPECT_EQ(from_text.records[0].close, 1.5f);
  EXPECT_EQ(from_file.records[0].close, 1.5f);
  EXPECT_EQ(from_text.missing, 1u);
  EXPECT_EQ(missing_values_warning(from_file, "a.csv"),
            "a.csv: 1 missing value read as NaN (line 3)");
}

}  // namespace
}  // namespace qxreader
