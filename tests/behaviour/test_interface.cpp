// Rules that every export shares, each against values written out here:
// the whole-number conversion, the wrapping sums, the presence rule, the
// kind of param1, the look-back rules (directly and as every query applies
// them), the bit-exact copy, the count of bars, null requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "interface/rules.h"
#include "tests/harness/request.h"

namespace qxtest {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

constexpr Export kFirstRule[] = {Export::MTM_CALC_PREV, Export::VROC_CALC_PREV,
                                 Export::VR_CALC_PREV, Export::DMKI_CALC_PREV,
                                 Export::EMA_CALC_PREV};
constexpr Export kSecondRule[] = {
    Export::VRXG_CALC_PREV,   Export::VOLXG_CALC_PREV, Export::CYOVAR_CALC_PREV,
    Export::KSTVAR_CALC_PREV, Export::DMA_CALC_PREV,   Export::DDEXG_CALC_PREV};
constexpr Export kRoutines[] = {Export::CYOVAR, Export::DDEXG, Export::DMA,
                                Export::DMKI,   Export::EMA,   Export::KSTVAR,
                                Export::MTM,    Export::VOLXG, Export::VR,
                                Export::VROC,   Export::VRXG};

struct WholeCase {
  float value;
  int32_t whole;
  int32_t minus_one;  // what a look-back rule answers: whole - 1, wrapped
};
// Truncation toward zero; NaN and values outside the 32-bit range give
// INT32_MIN.
constexpr WholeCase kWholeCases[] = {
    {14.9f, 14, 13},
    {0.99f, 0, -1},
    {-0.5f, 0, -1},
    {-2.7f, -2, -3},
    {3.0f, 3, 2},
    {2.9f, 2, 1},
    {-1.5f, -1, -2},
    {0.0f, 0, -1},
    {-0.0f, 0, -1},
    {1e-45f, 0, -1},
    {2147483520.0f, 2147483520, 2147483519},
    {-2147483648.0f, INT32_MIN, INT32_MAX},
    {2147483648.0f, INT32_MIN, INT32_MAX},
    {-2147483904.0f, INT32_MIN, INT32_MAX},
    {kInf, INT32_MIN, INT32_MAX},
    {-kInf, INT32_MIN, INT32_MAX},
    {kNaN, INT32_MIN, INT32_MAX},
    {-kNaN, INT32_MIN, INT32_MAX},
};

TEST(Whole, TruncatesTowardZeroAndMapsTheRestToInt32Min) {
  for (const WholeCase& c : kWholeCases)
    EXPECT_EQ(qx::whole(c.value), c.whole) << c.value;
}

TEST(LookBack, BothRulesApplyTheWholeNumberAndWrap) {
  for (const WholeCase& c : kWholeCases) {
    Request first, second;
    first.number(1, c.value);
    second.number(2, c.value);
    const CalcRequest first_record = first.record();
    const CalcRequest second_record = second.record();
    EXPECT_EQ(qx::first_param_lookback(&first_record), c.minus_one);
    EXPECT_EQ(qx::second_param_lookback(&second_record), c.minus_one);
    for (Export id : kFirstRule)
      EXPECT_EQ(first.call(id), c.minus_one) << c.value;
    for (Export id : kSecondRule)
      EXPECT_EQ(second.call(id), c.minus_one) << c.value;
  }
}

TEST(Rules, WrappingSumsAndDifferences) {
  struct {
    int32_t a, b, sum, difference;
  } const cases[] = {
      {5, -7, -2, 12},
      {INT32_MAX, 1, INT32_MIN, INT32_MAX - 1},
      {INT32_MIN, -1, INT32_MAX, INT32_MIN + 1},
      {INT32_MIN, 1, INT32_MIN + 1, INT32_MAX},
      {INT32_MAX, INT32_MAX, -2, 0},
      {INT32_MIN, INT32_MIN, 0, 0},
      {-1, INT32_MIN, INT32_MAX, INT32_MAX},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(qx::wrapping_add(c.a, c.b), c.sum) << c.a << " + " << c.b;
    EXPECT_EQ(qx::wrapping_sub(c.a, c.b), c.difference) << c.a << " - " << c.b;
  }
}

TEST(Rules, PresenceOfTheParameters) {
  // Bit k - 1 of a mask: slot k present. The masks each number of taken
  // parameters accepts: its slots present, for fewer than four the next
  // one null, the later ones anything.
  const std::vector<unsigned> accepted[5] = {
      {}, {0x1, 0x5, 0x9, 0xD}, {0x3, 0xB}, {0x7}, {0xF}};
  for (int taken = 1; taken <= 4; ++taken)
    for (unsigned mask = 0; mask < 16; ++mask) {
      Request r;
      for (int slot = 1; slot <= 4; ++slot)
        if (mask & (1u << (slot - 1))) r.number(slot, static_cast<float>(slot));
      const CalcRequest record = r.record();
      for (int slot = 1; slot <= 4; ++slot)
        EXPECT_EQ(qx::param(record, slot) != nullptr,
                  (mask & (1u << (slot - 1))) != 0);
      const bool expected =
          std::find(accepted[taken].begin(), accepted[taken].end(), mask) !=
          accepted[taken].end();
      EXPECT_EQ(qx::params_present(record, taken), expected)
          << taken << " taken, slots mask " << mask;
    }
}

TEST(Rules, PresenceVerdictNamesTheSlot) {
  // The first slot that fails: a missing one among those taken, else the
  // next one present.
  const struct {
    int taken;
    unsigned mask;  // bit k - 1: slot k present
    qx::Reason reason;
    int slot;
  } cases[] = {
      {1, 0x0, qx::Reason::kMissing, 1},
      {1, 0xE, qx::Reason::kMissing, 1},
      {1, 0x3, qx::Reason::kUnexpected, 2},
      {1, 0xD, qx::Reason::kAccepted, 0},
      {2, 0x1, qx::Reason::kMissing, 2},
      {2, 0xD, qx::Reason::kMissing, 2},
      {2, 0x7, qx::Reason::kUnexpected, 3},
      {2, 0xB, qx::Reason::kAccepted, 0},
      {3, 0x3, qx::Reason::kMissing, 3},
      {3, 0xF, qx::Reason::kUnexpected, 4},
      {3, 0x7, qx::Reason::kAccepted, 0},
      {4, 0xE, qx::Reason::kMissing, 1},
      {4, 0x7, qx::Reason::kMissing, 4},
      {4, 0xF, qx::Reason::kAccepted, 0},
  };
  for (const auto& c : cases) {
    Request r;
    for (int slot = 1; slot <= 4; ++slot)
      if (c.mask & (1u << (slot - 1))) r.number(slot, 1.0f);
    const CalcRequest record = r.record();
    const qx::Verdict verdict = qx::presence(record, c.taken);
    EXPECT_EQ(verdict.reason, c.reason) << c.taken << " taken, mask " << c.mask;
    EXPECT_EQ(verdict.slot, c.slot) << c.taken << " taken, mask " << c.mask;
  }
}

TEST(Rules, KindOfParam1AndCountOfBars) {
  const struct {
    int32_t value;
    bool series;
    int32_t count;
  } cases[] = {{INT32_MIN, false, 0}, {-1, false, 0},
               {0, true, 0},          {1, true, 1},
               {5, true, 5},          {INT32_MAX, true, INT32_MAX}};
  for (const auto& c : cases) {
    Request r;
    r.param1_start(c.value).bar_count(c.value);
    const CalcRequest record = r.record();
    EXPECT_EQ(qx::is_series(record), c.series) << c.value;
    EXPECT_EQ(qx::bar_count(record), c.count) << c.value;
  }
}

TEST(Rules, CopyKeepsEveryBit) {
  for (uint32_t b : {0x7F800001u, 0xFFA12345u, 0x80000000u, 0x00000001u,
                     0x7FC00000u, 0x3F800000u}) {
    const float from = std::bit_cast<float>(b);
    float to = 0.0f;
    qx::copy_bits(&to, &from);
    EXPECT_EQ(std::bit_cast<uint32_t>(to), b);
  }
}

TEST(LookBack, FirstParameterRule) {
  for (Export id : kFirstRule) {
    EXPECT_EQ(Request().number(1, 14.0f).param1_start(-1).call(id), 13);
    EXPECT_EQ(Request().number(1, 14.0f).param1_start(0).call(id), 0);
    EXPECT_EQ(Request().number(1, 14.0f).param1_start(7).call(id), 0);
    EXPECT_EQ(Request().call(id), 0);
    EXPECT_EQ(Request().number(1, 0.5f).call(id), -1);
    EXPECT_EQ(Request().number(1, -3.2f).call(id), -4);
    EXPECT_EQ(Request().number(1, 1.0f).call(id), 0);
    // Reads param1 alone: a second parameter changes nothing.
    EXPECT_EQ(Request().number(1, 14.0f).number(2, 3.0f).call(id), 13);
  }
}

TEST(LookBack, SecondParameterRule) {
  for (Export id : kSecondRule) {
    EXPECT_EQ(Request().number(2, 5.0f).call(id), 4);
    EXPECT_EQ(Request().number(2, 5.9f).call(id), 4);
    EXPECT_EQ(Request().number(2, 0.0f).call(id), -1);
    EXPECT_EQ(Request().number(1, 9.0f).call(id), 0);
    EXPECT_EQ(Request().series({20.0f}, 3).number(2, 5.0f).call(id), 4);
    EXPECT_EQ(Request()
                  .number(1, 9.0f)
                  .number(2, 5.0f)
                  .number(3, 1.0f)
                  .number(4, 1.0f)
                  .call(id),
              4);
  }
}

TEST(LookBack, NeedsNoBarsNoResultAndNoPresenceRule) {
  for (const ExportInfo& e : kExports) {
    if (std::string(e.name).find("_CALC_PREV") == std::string::npos) continue;
    Request r;
    r.number(1, 8.0f).number(2, 8.0f).number(3, 8.0f).number(4, 8.0f);
    EXPECT_EQ(r.call(e.id), 7) << e.name;
  }
}

TEST(NullRequest, RoutinesRefuseAndQueriesAnswerZero) {
  for (Export id : kRoutines) EXPECT_EQ(call(id, nullptr), -1);
  for (Export id : kFirstRule) EXPECT_EQ(call(id, nullptr), 0);
  for (Export id : kSecondRule) EXPECT_EQ(call(id, nullptr), 0);
}

}  // namespace
}  // namespace qxtest
