#include <gtest/gtest.h>

#include <limits>

#include "tests/harness/request.h"

namespace qxtest {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

Request extension(const std::vector<float>& highs,
                  const std::vector<float>& lows, float n) {
  Request r(static_cast<int>(highs.size()));
  r.highs(highs).lows(lows).number(1, n);
  return r;
}

struct ExtensionCase {
  const char* what;
  std::vector<float> highs, lows;  // the last bar is the one computed
  float expected;
};

TEST(Dmki, ValuesAtTheLastBar) {
  const ExtensionCase cases[] = {
      // Bar 0 is never read: its junk-free zeros would change nothing.
      {"worked example", {99, 10, 12, 11}, {-99, 8, 9, 7}, 0.25f},
      {"upward only", {0, 10, 9, 11}, {0, 5, 5, 5}, 1.0f},
      {"downward only", {0, 12, 11, 10}, {0, 5, 6, 4}, 0.0f},
      {"ties add nothing", {0, 11, 11, 11}, {0, 7, 7, 7}, kDefaultNaN},
      {"NaN earlier high adds nothing", {0, kNaN, 10, 11}, {0, 7, 7, 7}, 1.0f},
      {"NaN current high", {0, 1, 2, kNaN}, {0, 5, 5, 4}, 0.0f},
  };
  for (const ExtensionCase& c : cases) {
    Request r = extension(c.highs, c.lows, 3);
    EXPECT_EQ(r.call(Export::DMKI), 2) << c.what;
    EXPECT_RESULT(r, 3, c.expected) << c.what;
    r.expect_untouched_outside(3, 3);
  }
}

TEST(Dmki, SumsRoundToSingleAtEveryAdditionNewestFirst) {
  // Bar 101 against bars 100 .. 1: bar 100 adds 2^24 to U and to D, then
  // 99 bars add 1 each to U. In single precision each 2^24 + 1 rounds back
  // to 2^24, so U = D and the value is 0.5; a double sum or one formed
  // oldest first would give more.
  std::vector<float> highs(102, -1.0f), lows(102, 0.0f);
  highs[100] = -16777216.0f;
  lows[100] = 16777216.0f;
  highs[101] = lows[101] = 0.0f;
  Request r = extension(highs, lows, 101);
  EXPECT_EQ(r.call(Export::DMKI), 100);
  EXPECT_RESULT(r, 101, 0.5f);
  r.expect_untouched_outside(101, 101);
}

TEST(Dmki, PeriodOneGivesNaNEverywhereFromPositionOne) {
  Request r = extension({1, 2, 3, 4}, {0, 1, 2, 3}, 1.9f);
  EXPECT_EQ(r.call(Export::DMKI), 0);
  for (int i = 1; i < 4; ++i) EXPECT_RESULT(r, i, kDefaultNaN);
  r.expect_untouched_outside(1, 3);
}

TEST(Dmki, RefusalsAndTheLookBack) {
  const std::vector<float> h = {1, 2, 3, 4}, l = {0, 0, 0, 0};
  const Request r = extension(h, l, 2);
  expect_refusals(Export::DMKI,
                  {{"no param1", Request(r).absent(1)},
                   {"param1 a series", Request(r).param1_start(0)},
                   {"param2 present", Request(r).number(2, 0)},
                   {"period 0.5", extension(h, l, 0.5f)},
                   {"period NaN", extension(h, l, kNaN)}});
  EXPECT_EQ(Request(r).number(2, 0).call(Export::DMKI_CALC_PREV), 1);
  EXPECT_EQ(Request(r).param1_start(0).call(Export::DMKI_CALC_PREV), 0);

  Request longer = extension(h, l, 14.9f);
  EXPECT_EQ(longer.call(Export::DMKI), 13);
  longer.expect_untouched();
}

}  // namespace
}  // namespace qxtest
