#include <gtest/gtest.h>

#include <limits>

#include "tests/harness/request.h"

namespace qxtest {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

Request volume_ratio(const std::vector<float>& closes,
                     const std::vector<float>& volumes, float period) {
  Request r(static_cast<int>(closes.size()));
  r.closes(closes).volumes(volumes).number(1, period);
  return r;
}

TEST(Vr, WorkedExample) {
  Request r = volume_ratio({10, 11, 10.5f, 10.5f}, {1, 200, 100, 50}, 3);
  EXPECT_EQ(r.call(Export::VR), 1);
  EXPECT_RESULT(r, 3, 180.0f);
  r.expect_untouched_outside(3, 3);
}

TEST(Vr, Refusals) {
  const std::vector<float> c = {1, 2, 3, 4}, v = {1, 1, 1, 1};
  const Request r = volume_ratio(c, v, 2);
  expect_refusals(Export::VR, {{"no param1", Request(r).absent(1)},
                               {"param2 present", Request(r).number(2, 1)},
                               {"period 0.5", volume_ratio(c, v, 0.5f)},
                               {"period NaN", volume_ratio(c, v, kNaN)},
                               {"period 3e9", volume_ratio(c, v, 3e9f)}});
}

struct WindowCase {
  const char* what;
  std::vector<float> closes, volumes;
  float period;
  float expected;  // at the last position
};

TEST(Vr, DownVolumeAloneDecidesZero) {
  const WindowCase cases[] = {
      {"rising throughout", {1, 2, 3, 4}, {5, 5, 5, 5}, 3, 0.0f},
      {"unchanged throughout", {2, 2, 2, 2}, {5, 5, 5, 5}, 3, 0.0f},
      {"falling throughout", {4, 3, 2, 1}, {5, 5, 5, 5}, 3, 0.0f},
      {"period 1, rising bar", {1, 2, 1, 2}, {9, 9, 4, 9}, 1, 0.0f},
      // Negative volumes: D is not 0, the denominator is, and the
      // division decides: (1 + 0) * 100 / (1 + -1) is +inf.
      {"zero denominator",
       {1, 1, 0},
       {0, 2, -1},
       2,
       std::numeric_limits<float>::infinity()},
      // Bar 2's NaN close takes bars 2 and 3 out of every sum.
      {"NaN close", {1, 2, kNaN, 3, 2}, {1, 50, 70, 80, 10}, 4, 500.0f},
  };
  for (const WindowCase& c : cases) {
    Request r = volume_ratio(c.closes, c.volumes, c.period);
    EXPECT_EQ(r.call(Export::VR), 1) << c.what;
    EXPECT_RESULT(r, r.size() - 1, c.expected) << c.what;
  }
}

TEST(Vr, PeriodFromASeriesAndTheLookBacksZero) {
  Request r(7);
  r.closes({1, 2, 1, 2, 1, 2, 1}).volumes({1, 1, 1, 1, 1, 1, 1});
  r.series({5.9f, 0, 0, 0, 0, 0, 0}, 0);
  EXPECT_EQ(r.call(Export::VR), 1);
  r.expect_untouched_outside(5, 6);
  EXPECT_RESULT(r, 5, 150.0f);  // 3 up, 2 down over bars 1..5
  EXPECT_EQ(r.call(Export::VR_CALC_PREV), 0);
}

TEST(Vr, NoPassWhenBarCountIsAtMostThePeriod) {
  Request r = volume_ratio({1, 2, 3}, {1, 1, 1}, 3);
  EXPECT_EQ(r.call(Export::VR), 1);
  r.expect_untouched();
}

TEST(Vr, SumsAreDoubleAndFormedNewestFirst) {
  // Bars 1..3 rise, bar 4 falls with volume 1, so the value is 100 * U.
  // In double 2^24 + 1 - 2^24 is 1 (single precision would give 0); added
  // newest first, 3 - 1e20 + 1e20 is 0 (oldest first would give 3).
  struct {
    std::vector<float> volumes;
    float expected;
  } const cases[] = {{{0, -16777216.0f, 1, 16777216.0f, 1}, 100.0f},
                     {{0, 1e20f, -1e20f, 3, 1}, 0.0f}};
  for (const auto& c : cases) {
    Request r = volume_ratio({0, 1, 2, 3, 2}, c.volumes, 4);
    EXPECT_EQ(r.call(Export::VR), 1);
    EXPECT_RESULT(r, 4, c.expected);
  }
}

}  // namespace
}  // namespace qxtest
