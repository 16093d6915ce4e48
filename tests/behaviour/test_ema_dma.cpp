/*
 * Compares EMA and DMA with reference recurrences written out here in double precision and rounded
 * to single at each stored value. Both exports take a series and one number, a period for EMA and
 * a weight for DMA, so the smoothing helper builds the requests for both. Each output depends on
 * the one before it, starting from a copy of the first input, so a rounding difference at one bar
 * can carry into later ones. The last tests cover refusals and the look-back exports.
 */
#include <gtest/gtest.h>

#include <bit>
#include <limits>

#include "tests/harness/request.h"

namespace qxtest {
namespace {

// For the rules that EMA and DMA share; a second parameter of 2 or 3 is valid both as a period and
// as a weight.
constexpr Export kBoth[] = {Export::EMA, Export::DMA};

// A start of 0 or more marks the first parameter as a series; a negative one marks it as a number,
// which both exports refuse.
Request smoothing(const std::vector<float>& input, float param2,
                  int32_t start = 0) {
  Request r(static_cast<int>(input.size()));
  r.series(input, start).number(2, param2);
  return r;
}

// The recurrences written out, one rounding to single at each store.
std::vector<float> ema(const std::vector<float>& x, int n) {
  // With a period of 3, inputs 10.5 and 11.25 give (2 * 11.25 + 2 * 10.5) / 4 = 10.875. The input
  // must not be empty, as x[0] seeds the result.
  std::vector<float> y = {x[0]};
  for (size_t i = 1; i < x.size(); ++i)
    y.push_back(static_cast<float>((2.0 * x[i] + (n - 1) * double{y[i - 1]}) /
                                   (n + 1)));
  return y;
}
// With a weight of 0.25, inputs 10.5 and 11.25 give 0.25 * 11.25 + 0.75 * 10.5 = 10.6875. This
// holds for weights up to 1; above that DMA copies its input.
std::vector<float> dma(const std::vector<float>& x, float w) {
  std::vector<float> y = {x[0]};
  for (size_t i = 1; i < x.size(); ++i)
    y.push_back(static_cast<float>(double{w} * x[i] +
                                   (1.0 - double{w}) * double{y[i - 1]}));
  return y;
}

// The expected values set how many positions are compared, so a shorter list would leave the rest
// of the results unchecked.
void expect_series(const Request& r, const std::vector<float>& expected) {
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_RESULT(r, static_cast<int>(i), expected[i]);
}

const std::vector<float> kInput = {10.5f, 11.25f, 9.75f, 12.0f,
                                   13.5f, 12.75f, 14.0f, 13.25f};

TEST(Ema, PeriodsIncludingTheClampToBarCount) {
  // Fractions are dropped, so 1.5 smooths with 1 and 4.9 with 4; 8 equals the number of bars, the
  // largest period that is not clamped.
  for (float period : {1.5f, 3.0f, 4.9f, 8.0f}) {
    Request r = smoothing(kInput, period);
    EXPECT_EQ(r.call(Export::EMA), 0);
    expect_series(r, ema(kInput, static_cast<int>(period)));
  }
  // A period of 10 over 3 bars smooths with N = 3.
  Request clamped = smoothing({4, 8, 16}, 10);
  // With N = 3 the steps are (16 + 2 * 4) / 4 = 6 and (32 + 2 * 6) / 4 = 11. An unclamped 10 would
  // give 52 / 11, about 4.73, at the second bar.
  EXPECT_EQ(clamped.call(Export::EMA), 0);
  expect_series(clamped, {4, 6, 11});
  // Period 1: the output is the input.
  Request one = smoothing(kInput, 1.0f);
  EXPECT_EQ(one.call(Export::EMA), 0);
  expect_series(one, kInput);
}

TEST(Ema, EachStepReadsTheSingleValueStoredBefore) {
  // Carrying the double quotients instead would end on 2.4074075.
  Request r = smoothing({7, 2, 0, 3}, 2);
  EXPECT_EQ(r.call(Export::EMA), 0);
  EXPECT_RESULT(r, 3, 2.40740728f);
}

TEST(Dma, ThreeWeightBranches) {
  // 0.1 and 1e-8: 1 - W is not a float (in single precision 1 - 1e-8 would
  // be 1), so the complement must be formed in double precision.
  for (float w : {0.25f, 0.5f, 1.0f, 0.1f, 1e-8f, 0.7f}) {
    Request r = smoothing(kInput, w);
    EXPECT_EQ(r.call(Export::DMA), 0);
    expect_series(r, dma(kInput, w));
  }
  Request exact = smoothing(kInput, 1.0f);
  exact.call(Export::DMA);
  expect_series(exact, kInput);
  // Above 1 the output is a bit-exact copy, signalling NaNs included.
  const std::vector<float> odd = {std::bit_cast<float>(0x7F800001u), -0.0f,
                                  std::bit_cast<float>(0xFFC12345u), 1e-45f};
  // The inputs are values that arithmetic could alter: a signalling NaN could turn quiet, and
  // 1e-45, the smallest subnormal, could be flushed to zero.
  Request copy = smoothing(odd, 1.5f);
  EXPECT_EQ(copy.call(Export::DMA), 0);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(copy.result_bits(i),
              std::bit_cast<uint32_t>(odd[static_cast<std::size_t>(i)]));
}

TEST(EmaDma, FirstValueIsCopiedAsBitsAndStartIsOnlyASign) {
  // If the first value went through arithmetic, the quiet bit would be set and 0x7FE00001 stored
  // instead.
  const float signalling = std::bit_cast<float>(0x7FA00001u);
  for (Export id : kBoth) {
    Request one = smoothing({signalling}, 2);
    EXPECT_EQ(one.call(id), 0);
    EXPECT_EQ(one.result_bits(0), std::bit_cast<uint32_t>(signalling));
    Request start0 = smoothing(kInput, 3, 0), start5 = smoothing(kInput, 3, 5);
    start0.call(id);
    start5.call(id);
    EXPECT_EQ(start0.results().size(), start5.results().size());
    for (int i = 0; i < start0.size(); ++i)
      EXPECT_EQ(start0.result_bits(i), start5.result_bits(i));
  }
}

TEST(EmaDma, Refusals) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  const Request r = smoothing(kInput, 2);
  const std::vector<Refusal> both = {
      {"no param1", Request(r).absent(1)},
      {"no param2", Request(r).absent(2)},
      {"param1 a number", smoothing(kInput, 2, -1)},
      {"param3 present", Request(r).number(3, 0)},
      {"parameter NaN", smoothing(kInput, kNaN)},
      {"no bars", smoothing({}, 2).bar_count(0)},
      {"negative barCount", smoothing({1}, 2).bar_count(-4)}};
  expect_refusals(Export::EMA, both);
  expect_refusals(Export::DMA, both);
  // A period is cut to a whole number before it is judged, so 0.9 counts as 0 and is refused. A
  // weight is not cut: DMA accepts 0.1 but refuses zero of either sign.
  expect_refusals(Export::EMA, {{"period 0.9", smoothing(kInput, 0.9f)},
                                {"period -3", smoothing(kInput, -3.0f)}});
  expect_refusals(Export::DMA, {{"weight 0", smoothing(kInput, 0.0f)},
                                {"weight -0", smoothing(kInput, -0.0f)},
                                {"weight -0.2", smoothing(kInput, -0.2f)}});
  // param4 is never examined.
  for (Export id : kBoth) {
    Request extra = smoothing(kInput, 2);
    extra.number(4, 1);
    EXPECT_EQ(extra.call(id), 0);
  }
}

TEST(EmaDma, LookBacks) {
  // For a series EMA's look-back is 0 whatever the period; for a number in the first parameter it
  // is that number less one, 12 - 1 = 11.
  EXPECT_EQ(smoothing(kInput, 12).call(Export::EMA_CALC_PREV), 0);
  Request number;
  number.number(1, 12);
  EXPECT_EQ(number.call(Export::EMA_CALC_PREV), 11);
  // DMA's look-back is the weight cut to a whole number, less one: 0.5 gives 0 - 1 = -1 and 3.7
  // gives 3 - 1 = 2.
  const std::pair<float, int32_t> weights[] = {{0.5f, -1}, {1, 0}, {3.7f, 2}};
  for (auto [w, answer] : weights)
    EXPECT_EQ(smoothing(kInput, w).call(Export::DMA_CALC_PREV), answer);
}

}  // namespace
}  // namespace qxtest
