/*
 * Runs CYOVAR and KSTVAR through the same requests, since both take a series of closes and four
 * periods and differ in the value they write. Each test builds a request with four_periods, calls
 * an export on it, then checks the return value, the results written and the positions that must
 * stay untouched. The periods are cut to whole numbers and must rise strictly from the first to
 * the fourth; results begin at the position equal to the fourth.
 */
#include <gtest/gtest.h>

#include <limits>

#include "tests/harness/request.h"

namespace qxtest {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr Export kBoth[] = {Export::CYOVAR, Export::KSTVAR};

Request four_periods(const std::vector<float>& closes,
                     std::array<float, 4> periods) {
  Request r(static_cast<int>(closes.size()));
  r.closes(closes);
  // Parameter slots count from 1 and the array from 0, hence the shift by one.
  for (int slot = 1; slot <= 4; ++slot)
    r.number(slot, periods[static_cast<std::size_t>(slot - 1)]);
  return r;
}

struct TermCase {
  const char* what;
  std::vector<float> closes;  // bars 0..4, periods 1, 2, 3, 4: position 4
  float cyovar, kstvar;
};

TEST(CyovarKstvar, ValuesAtTheOnlyWrittenPosition) {
  // In the worked example the last close, 20, is 500, 400, 250 and 200 percent of the closes 1, 2,
  // 3 and 4 bars back. Weighted 1 to 4 these sum to 2850, and a tenth of that is 285. KSTVAR takes
  // the changes 400, 300, 150 and 100 instead: 1850, so 185.
  const TermCase cases[] = {
      {"worked example", {10, 8, 5, 4, 20}, 285.0f, 185.0f},
      {"unchanged close", {3, 3, 3, 3, 3}, 100.0f, 0.0f},
      // The weighted sum is rounded to single precision before the
      // division by 10.
      {"sum rounded first (KSTVAR)", {6, 1, 1, 1, 1}, 66.666672f, -33.333336f},
      {"sum rounded first (CYOVAR)", {9, 7, 1, 1, 1}, 38.730156f, -61.269844f},
      {"zero earlier close", {1, 2, 0, 4, 5}, kInf, kInf},
      {"zero over zero", {1, 2, 0, 4, 0}, kDefaultNaN, kDefaultNaN},
      {"NaN close", {1, kNaN, 3, 4, 5}, kNaN, kNaN},
      // 400 * 3e38 / 1 overflows single precision when S is assigned.
      {"sum beyond single range", {1, 1e30f, 1e30f, 1e30f, 3e38f}, kInf, kInf},
  };
  for (const TermCase& c : cases) {
    for (Export id : kBoth) {
      Request r = four_periods(c.closes, {1, 2, 3, 4});
      EXPECT_EQ(r.call(id), 0) << c.what;
      EXPECT_RESULT(r, 4, id == Export::CYOVAR ? c.cyovar : c.kstvar) << c.what;
      // Five bars with a fourth period of 4 leave position 4 as the only one with all its earlier
      // closes.
      r.expect_untouched_outside(4, 4);
    }
  }
}

TEST(CyovarKstvar, Refusals) {
  const std::vector<float> closes(8, 1.0f);
  const Request r = four_periods(closes, {1, 2, 3, 4});
  // Each absent case copies r, so one missing parameter is all that sets it apart from a request
  // with valid periods.
  const std::vector<Refusal> table = {
      {"no param1", Request(r).absent(1)},
      {"no param2", Request(r).absent(2)},
      {"no param3", Request(r).absent(3)},
      {"no param4", Request(r).absent(4)},
      {"P3 equal to P2", four_periods(closes, {5, 10, 10, 20})},
      {"P2 below P1", four_periods(closes, {20, 10, 30, 40})},
      {"P4 equal to P3", four_periods(closes, {1, 2, 4, 4})},
      {"P2 equal to P1 once whole", four_periods(closes, {1, 1.5f, 3, 4})},
      {"P1 negative", four_periods(closes, {-1, 2, 3, 4})},
      {"P1 NaN", four_periods(closes, {kNaN, 2, 3, 4})},
      {"P4 NaN", four_periods(closes, {1, 2, 3, kNaN})}};
  for (Export id : kBoth) expect_refusals(id, table);
}

TEST(CyovarKstvar, PeriodsReturnAndWriteRange) {
  std::vector<float> closes(64, 2.0f);
  for (Export id : kBoth) {
    Request r = four_periods(closes, {5.9f, 10.2f, 20.7f, 60.0f});
    r.param1_start(3);  // read as a number whatever its kind
    // The return value is the first period less one: 5.9 is cut to 5, giving 4. The look-back
    // export answers 9 for the same request, one less than the second period, 10.
    EXPECT_EQ(r.call(id), 4);
    r.expect_untouched_outside(60, 63);
    EXPECT_EQ(r.call(id == Export::CYOVAR ? Export::CYOVAR_CALC_PREV
                                          : Export::KSTVAR_CALC_PREV),
              9);
    // P1 = 0 compares each bar with itself: accepted, written, returns -1.
    Request zero = four_periods({2, 2, 2, 2, 2}, {0, 1, 2, 3});
    EXPECT_EQ(zero.call(id), -1);
    EXPECT_RESULT(zero, 3, id == Export::CYOVAR ? 100.0f : 0.0f);
    EXPECT_RESULT(zero, 4, id == Export::CYOVAR ? 100.0f : 0.0f);
    zero.expect_untouched_outside(3, 4);
    // barCount equal to P4: nothing written.
    Request exact = four_periods(std::vector<float>(60, 1.0f), {1, 2, 3, 60});
    // The return value does not tell whether anything was written: here it is the first period
    // less one, 0, with no position filled.
    EXPECT_EQ(exact.call(id), 0);
    exact.expect_untouched();
  }
}

}  // namespace
}  // namespace qxtest
