#include <gtest/gtest.h>

#include <limits>

#include "tests/harness/request.h"

namespace qxtest {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A request for MTM or VROC over `values` (closes and volumes alike).
Request momentum(const std::vector<float>& values, float period) {
  Request r(static_cast<int>(values.size()));
  r.closes(values).volumes(values).number(1, period);
  return r;
}

TEST(MtmVroc, Refusals) {
  const std::vector<float> v = {1, 2, 3, 4, 5};
  const Request r = momentum(v, 2);
  for (Export id : {Export::MTM, Export::VROC}) {
    expect_refusals(id, {{"no param1", Request(r).absent(1).number(2, 1)},
                         {"param1 a series from 0", Request(r).param1_start(0)},
                         {"param1 a series from 5", Request(r).param1_start(5)},
                         {"param2 present", Request(r).number(2, 0.0f)},
                         {"period 0.9", momentum(v, 0.9f)},
                         {"period 0", momentum(v, 0.0f)},
                         {"period -2", momentum(v, -2.0f)},
                         {"period NaN", momentum(v, kNaN)}});
    // param3 and param4 are not examined.
    Request extra = momentum(v, 2);
    extra.number(3, 1).number(4, 1);
    EXPECT_EQ(extra.call(id), 1);
  }
  Request series = momentum(v, 2);
  series.param1_start(0);
  EXPECT_EQ(series.call(Export::MTM_CALC_PREV), 0);
}

TEST(MtmVroc, PeriodWritesFromNAndLookBackAgrees) {
  const std::vector<float> v = {10, 11, 12, 13, 14, 15};
  for (Export id : {Export::MTM, Export::VROC}) {
    const Export query =
        id == Export::MTM ? Export::MTM_CALC_PREV : Export::VROC_CALC_PREV;
    Request r = momentum(v, 3.9f);
    EXPECT_EQ(r.call(id), 2);
    EXPECT_EQ(r.call(query), 2);
    r.expect_untouched_outside(3, 5);
    Request longer = momentum(v, 20);
    EXPECT_EQ(longer.call(id), 19);
    longer.expect_untouched();
  }
  Request one = momentum({10, 12, 6}, 1);
  EXPECT_EQ(one.call(Export::MTM), 0);
  EXPECT_RESULT(one, 1, 120.0f);
  EXPECT_RESULT(one, 2, 50.0f);
  one.expect_untouched_outside(1, 2);
}

struct PairCase {
  float earlier, now;
  std::optional<float> expected;  // nullopt: the position keeps its value
};

void check_pairs(Export id, const std::vector<PairCase>& cases) {
  for (const PairCase& c : cases) {
    Request r(2);
    r.closes({c.earlier, c.now}).volumes({c.earlier, c.now}).number(1, 1);
    EXPECT_EQ(r.call(id), 0);
    if (c.expected)
      EXPECT_RESULT(r, 1, *c.expected) << c.earlier << " -> " << c.now;
    else
      r.expect_untouched();
  }
}

TEST(Mtm, ValuesAndTheTestOnTheEarlierClose) {
  check_pairs(Export::MTM, {{10, 12, 120.0f},
                            {10, 0, 0.0f},
                            {10, -3, -30.0f},
                            {10, kNaN, kNaN},
                            {0, 5, std::nullopt},
                            {-5, 5, std::nullopt},
                            {-0.0f, 5, std::nullopt},
                            {kNaN, 5, std::nullopt},
                            // One rounding, of the double quotient.
                            {1.74f, 1.01f, 58.04597473144531f}});
}

TEST(Vroc, ValuesAndTheTestOnTheLaterVolume) {
  check_pairs(Export::VROC, {{100, 200, 50.0f},
                             {200, 100, -100.0f},
                             {0, 500, 100.0f},
                             {kNaN, 500, kNaN},
                             {300, 0, std::nullopt},
                             {300, -1, std::nullopt},
                             {300, kNaN, std::nullopt},
                             // Double precision throughout.
                             {399.2f, 101, -295.2475280761719f}});
}

TEST(MtmVroc, UnwrittenPositionsKeepTheHostsDifferingValues) {
  for (float fill : {1.0f, -7.0f}) {
    Request r = momentum({0, 10, 0, 20}, 1);
    r.result_values({fill, fill, fill, fill});
    EXPECT_EQ(r.call(Export::MTM), 0);
    EXPECT_RESULT(r, 0, fill);
    EXPECT_RESULT(r, 1, fill);  // earlier close 0
    EXPECT_RESULT(r, 2, 0.0f);
    EXPECT_RESULT(r, 3, fill);
  }
}

TEST(MtmVroc, NegativeBarCountsWriteNothing) {
  // The most negative counts too: a count minus a few positions must not
  // wrap round to a large one.
  for (Export id : {Export::MTM, Export::VROC})
    for (int32_t count : {INT32_MIN, INT32_MIN + 2, -1}) {
      Request r = momentum({1, 2, 3, 4, 5, 6, 7, 8}, 1);
      r.bar_count(count);
      EXPECT_EQ(r.call(id), 0) << count;
      r.expect_untouched();
    }
}

}  // namespace
}  // namespace qxtest
