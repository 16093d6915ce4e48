/*
 * Checks DDEXG, which changes the result buffer in place, so every request with bars is given
 * starting contents as well as inputs. The first parameter, cut to a whole number, selects the
 * action: 0 clears, 1 adds the first ext value, 2 adds the second, and 3 or 7 puts the last bar's
 * volume in the last position. Clearing and adding need data kind 2, while the volume copy happens
 * with other kinds too.
 */
#include <gtest/gtest.h>

#include <bit>
#include <limits>

#include "tests/harness/request.h"

namespace qxtest {
namespace {

// The buffer starts at 10 in each position, so 12.5 shows that 2.5 was added, 9.25 that 0.75 was
// taken off, and 10 that nothing happened.
Request accumulation(float selector, int32_t data_kind) {
  Request r(4);
  r.volumes({1, 2, 3, 777.5f})
      .number(1, selector)
      .number(2, 5)
      .data_kind(data_kind)
      .ext(2.5f, -0.75f)
      .result_values({10, 10, 10, 10});
  return r;
}

struct AccumulationCase {
  float selector;
  int32_t data_kind;
  std::vector<float> after;
};

TEST(Ddexg, WhatTheRoutineLeavesInResult) {
  // Selector 7 shows two separate steps: with kind 2 the buffer is cleared before the volume is
  // stored, with kind 1 the other positions keep their 10. The selectors 1.9 and -0.5 act as 1 and
  // 0, as the fraction is dropped toward zero.
  const AccumulationCase cases[] = {
      {1, 2, {12.5f, 12.5f, 12.5f, 12.5f}},
      {1.9f, 2, {12.5f, 12.5f, 12.5f, 12.5f}},
      {2, 2, {9.25f, 9.25f, 9.25f, 9.25f}},
      {0, 2, {0, 0, 0, 0}},
      {-0.5f, 2, {0, 0, 0, 0}},
      {7, 2, {0, 0, 0, 777.5f}},
      {7, 1, {10, 10, 10, 777.5f}},
      {1, 1, {10, 10, 10, 10}},
      {2, -2, {10, 10, 10, 10}},
      // Codes whose low byte is 2 are not 2.
      {1, 0x102, {10, 10, 10, 10}},
      {0, -254, {10, 10, 10, 10}},
      {7, 0x7FFFFF02, {10, 10, 10, 777.5f}},
  };
  for (const AccumulationCase& c : cases) {
    Request r = accumulation(c.selector, c.data_kind);
    EXPECT_EQ(r.call(Export::DDEXG), 1) << c.selector << "/" << c.data_kind;
    for (int i = 0; i < 4; ++i)
      EXPECT_RESULT(r, i, c.after[static_cast<std::size_t>(i)])
          << c.selector << "/" << c.data_kind;
  }
}

TEST(Ddexg, EachCallAddsToWhatTheBufferHolds) {
  Request r = accumulation(1, 2);
  // The buffer is not reset between calls, so 10 becomes 12.5 and then 15.
  r.call(Export::DDEXG);
  r.call(Export::DDEXG);
  for (int i = 0; i < 4; ++i) EXPECT_RESULT(r, i, 15.0f);
}

TEST(Ddexg, LastBarVolumeIsCopiedAsBits) {
  Request r = accumulation(3, 0);
  // A signalling NaN with payload 5. Passing it through floating-point arithmetic would set the
  // quiet bit and give 0x7FC00005, so the bits are compared, not the values.
  const float signalling = std::bit_cast<float>(0x7F800005u);
  r.volumes({1, 2, 3, signalling});
  EXPECT_EQ(r.call(Export::DDEXG), 1);
  EXPECT_EQ(r.result_bits(3), std::bit_cast<uint32_t>(signalling));
}

TEST(Ddexg, NoBarsAndParam2sValueHasNoEffect) {
  Request empty(0);
  empty.number(1, 7).number(2, 1).data_kind(2);
  EXPECT_EQ(empty.call(Export::DDEXG), 1);
  for (float p2 : {0.0f, -3.0f, std::numeric_limits<float>::quiet_NaN()}) {
    Request r = accumulation(1, 2);
    r.number(2, p2);
    EXPECT_EQ(r.call(Export::DDEXG), 1);
    EXPECT_RESULT(r, 0, 12.5f);
  }
  // A start of 4 on the first parameter does not stop it from being read as selector 1: 1 + 1
  // gives 2.
  Request kind(4);
  kind.number(1, 1).number(2, 1).data_kind(2).ext(1, 0).param1_start(4);
  kind.result_values({1, 1, 1, 1});
  EXPECT_EQ(kind.call(Export::DDEXG), 1);
  EXPECT_RESULT(kind, 0, 2.0f);
}

TEST(Ddexg, ReadsExtDataOnlyToAddIt) {
  // None of these selector and kind pairs adds an ext value, so the call must succeed without the
  // ext data.
  const AccumulationCase cases[] = {{0, 2, {0, 0, 0, 0}},
                                    {7, 2, {0, 0, 0, 777.5f}},
                                    {1, 1, {10, 10, 10, 10}},
                                    {2, 0, {10, 10, 10, 10}}};
  for (const AccumulationCase& c : cases) {
    Request r = accumulation(c.selector, c.data_kind);
    r.no_ext();
    EXPECT_EQ(r.call(Export::DDEXG), 1);
    for (int i = 0; i < 4; ++i)
      EXPECT_RESULT(r, i, c.after[static_cast<std::size_t>(i)]);
  }
  // This pair would add, but with no bars there is nothing to add to, so the ext data is still not
  // needed.
  Request empty(0);
  empty.number(1, 1).number(2, 1).data_kind(2).no_ext();
  EXPECT_EQ(empty.call(Export::DDEXG), 1);
}

TEST(Ddexg, Refusals) {
  expect_refusals(Export::DDEXG,
                  {{"no param1", accumulation(1, 2).absent(1)},
                   {"no param2", accumulation(1, 2).absent(2)},
                   {"param3 present", accumulation(1, 2).number(3, 0)}});
  // The look-back does use the second parameter's value, 5 - 1 = 4, and answers without the first.
  Request q;
  q.number(2, 5.0f);
  EXPECT_EQ(q.call(Export::DDEXG_CALC_PREV), 4);
}

}  // namespace
}  // namespace qxtest
