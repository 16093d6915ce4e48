#include <gtest/gtest.h>

#include <limits>

#include "tests/harness/request.h"

namespace qxtest {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

Request surge(const std::vector<float>& volumes, float n, float shift,
              float factor) {
  Request r(static_cast<int>(volumes.size()));
  r.volumes(volumes).number(1, n).number(2, shift).number(3, factor);
  return r;
}

struct SurgeCase {
  const char* what;
  std::vector<float> volumes;
  float n, shift, factor;
  int32_t returned;
  int first;                  // first written position
  std::vector<float> signal;  // positions first .. first + size - 1
};

TEST(Volxg, Signals) {
  const std::vector<float> six = {10, 10, 10, 10, 40, 10};
  const SurgeCase cases[] = {
      {"worked example", six, 3, 1, 1.5f, 4, 4, {0, 1}},
      {"threshold equal is no surge", six, 3, 1, 2.0f, 4, 4, {0, 0}},
      {"no shift", six, 3, 0, 1.5f, 3, 3, {0, 1, 0}},
      {"largest shift", six, 3, 2.9f, 1.5f, 5, 5, {0}},
      {"flat volume", {100, 100, 100, 100}, 2, 0, 1.0f, 2, 2, {0, 0}},
      {"zero factor", {5, 5, 0, 5}, 1, 0, 0.0f, 1, 1, {1, 0, 1}},
      {"NaN factor", six, 3, 0, kNaN, 3, 3, {0, 0, 0}},
      {"NaN volume", {1, 1, kNaN, 1}, 2.7f, 0, 0.5f, 2, 2, {0, 0}},
      // Negative shift: position i reports bar i + 2; positions N + S = 1
      // .. barCount - 3 are written.
      {"negative shift", six, 3, -2, 1.5f, 1, 1, {0, 1, 0}},
      // N + S below zero: writing starts at position 0.
      {"shift below -N", six, 2, -3, 1.5f, -1, 0, {0, 1, 0}},
  };
  for (const SurgeCase& c : cases) {
    Request r = surge(c.volumes, c.n, c.shift, c.factor);
    EXPECT_EQ(r.call(Export::VOLXG), c.returned) << c.what;
    for (size_t k = 0; k < c.signal.size(); ++k)
      EXPECT_RESULT(r, c.first + static_cast<int>(k), c.signal[k]) << c.what;
    r.expect_untouched_outside(c.first,
                               c.first + static_cast<int>(c.signal.size()) - 1);
  }
}

TEST(Volxg, Refusals) {
  const std::vector<float> v = {1, 2, 3, 4, 5};
  const Request r = surge(v, 2, 0, 1);
  expect_refusals(Export::VOLXG,
                  {{"no param1", Request(r).absent(1)},
                   {"no param2", Request(r).absent(2)},
                   {"no param3", Request(r).absent(3)},
                   {"param4 present", Request(r).number(4, 1)},
                   {"period 0.9", surge(v, 0.9f, -1, 1)},
                   {"shift equal to the period", surge(v, 3, 3, 1)},
                   {"period NaN", surge(v, kNaN, -5, 1)}});
}

TEST(Volxg, ShortSeriesAndAWrappingSum) {
  Request short_series = surge({1, 2, 3}, 2, 1, 1);
  EXPECT_EQ(short_series.call(Export::VOLXG), 3);
  short_series.expect_untouched();
  // The true first position lies beyond every series; the value wraps.
  Request wrapping = surge({1, 2, 3}, 2147483520.0f, 2147483520.0f - 128, 1);
  EXPECT_EQ(wrapping.call(Export::VOLXG),
            static_cast<int32_t>(2147483520u + 2147483392u));
  wrapping.expect_untouched();
}

TEST(Volxg, SumRoundsToSingleAtEveryAddition) {
  // Window bars 1..3 with volumes 1, 1, 2^24, added newest first in single
  // precision: 2^24 + 1 rounds back to 2^24, twice, so T = 2^24, A =
  // 5592405.5 and L = 16777215 < 2^24. A double sum, or one formed oldest
  // first, gives T = 2^24 + 2 and L = 2^24: no surge.
  Request r = surge({0, 1, 1, 16777216.0f}, 3, 0, 2.99999976f);
  EXPECT_EQ(r.call(Export::VOLXG), 3);
  EXPECT_RESULT(r, 3, 1.0f);
  Request q;
  q.number(2, 3.0f);
  EXPECT_EQ(q.call(Export::VOLXG_CALC_PREV), 2);
}

}  // namespace
}  // namespace qxtest
