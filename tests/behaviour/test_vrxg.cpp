#include <gtest/gtest.h>

#include <limits>

#include "tests/harness/request.h"

namespace qxtest {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Seven bars whose volume ratios (period 2) at positions 2..6 are 50, 40,
// 20, 60 and 120.
Request seven_bars(float n, float m) {
  Request r(7);
  r.closes({10, 11, 10, 11, 10, 11, 10})
      .volumes({10, 50, 100, 40, 200, 120, 100})
      .number(1, n)
      .number(2, m);
  return r;
}

struct SignalCase {
  const char* what;
  float n, m;
  int32_t returned;
  std::vector<float> signal;  // positions n .. 6
};

TEST(Vrxg, SignalsOverTheSevenBars) {
  const SignalCase cases[] = {
      // Averages 45, 30, 40, 90 at 3..6; from position 4 on, 5 crosses.
      {"worked example", 2, 2, 4, {0, 0, 0, 1, 0}},
      {"average of one value never crosses", 2, 1, 3, {0, 0, 0, 0, 0}},
      {"no average", 2, 0, 2, {0, 0, 0, 0, 0}},
      // An average of zero: the ratio never lies below it.
      {"negative length", 2, -3, -1, {0, 0, 0, 0, 0}},
      // Period 1 ratios at 1..6: 0 0 400 0 600 0; averages over 1 value.
      {"period 1", 1, 1, 2, {0, 0, 0, 0, 0, 0}},
  };
  for (const SignalCase& c : cases) {
    Request r = seven_bars(c.n, c.m);
    EXPECT_EQ(r.call(Export::VRXG), c.returned) << c.what;
    const int n = static_cast<int>(c.n);
    for (size_t k = 0; k < c.signal.size(); ++k)
      EXPECT_RESULT(r, n + static_cast<int>(k), c.signal[k]) << c.what;
    r.expect_untouched_outside(n, 6);
  }
}

TEST(Vrxg, Refusals) {
  const Request r = seven_bars(2, 2);
  expect_refusals(Export::VRXG,
                  {{"no param1", Request(r).absent(1)},
                   {"no param2", Request(r).absent(2)},
                   {"param3 present", Request(r).number(3, 0)},
                   {"period 0.9", seven_bars(0.9f, -1)},
                   {"period NaN", seven_bars(kNaN, -1)},
                   {"length above the period", seven_bars(2, 3)}});
  Request equal = seven_bars(2, 2.9f);
  EXPECT_EQ(equal.call(Export::VRXG), 4);
}

TEST(Vrxg, ShortSeries) {
  // At most N bars: nothing written, no storage needed.
  Request none(2);
  none.closes({1, 2}).volumes({1, 1}).number(1, 2).number(2, 2);
  EXPECT_EQ(none.call(Export::VRXG), 4);
  none.expect_untouched();
  // More than N bars but none from the first signal position on: zeros.
  Request zeros(4);
  zeros.closes({1, 2, 1, 2}).volumes({1, 1, 1, 1}).number(1, 2).number(2, 2);
  EXPECT_EQ(zeros.call(Export::VRXG), 4);
  EXPECT_RESULT(zeros, 2, 0.0f);
  EXPECT_RESULT(zeros, 3, 0.0f);
  zeros.expect_untouched_outside(2, 3);
}

TEST(Vrxg, BoundariesOfTheThreeConditions) {
  // Closes 1 2 1 2 1, period 2, length 2: bars 1 and 3 rise, 2 and 4 fall,
  // so the ratios are r2 = 100 v1 / v2, r3 = 100 v3 / v2, r4 = 100 v3 / v4,
  // and position 4 signals when r4 <= 70, r4 >= (r3 + r4) / 2 and
  // r3 < (r2 + r3) / 2.
  struct {
    const char* what;
    std::vector<float> volumes;
    float signal;
  } const cases[] = {
      {"ratio exactly 70", {1, 20, 20, 7, 10}, 1.0f},
      {"ratio 71", {1, 100, 100, 71, 100}, 0.0f},
      {"ratio equal to its average", {1, 10, 10, 5, 10}, 1.0f},
      {"equal to the average the position before", {1, 5, 10, 5, 8}, 0.0f},
      {"below the average the position before", {1, 6, 10, 5, 8}, 1.0f},
  };
  for (const auto& c : cases) {
    Request r(5);
    r.closes({1, 2, 1, 2, 1}).volumes(c.volumes).number(1, 2).number(2, 2);
    EXPECT_EQ(r.call(Export::VRXG), 4) << c.what;
    EXPECT_RESULT(r, 4, c.signal) << c.what;
    EXPECT_RESULT(r, 2, 0.0f) << c.what;
    EXPECT_RESULT(r, 3, 0.0f) << c.what;
  }
}

TEST(Vrxg, ReturnWrapsAndLookBackReadsTheLength) {
  Request r = seven_bars(2147483520.0f, 2147483520.0f);
  EXPECT_EQ(r.call(Export::VRXG), static_cast<int32_t>(0xFFFFFF00u));
  r.expect_untouched();
  Request q;
  q.number(1, 10).number(2, 5);
  EXPECT_EQ(q.call(Export::VRXG_CALC_PREV), 4);
}

}  // namespace
}  // namespace qxtest
