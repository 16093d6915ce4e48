// Rules that every export shares: the look-back rules (and through them the
// whole-number conversion as the module itself applies it), null requests.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "interface/rules.h"
#include "tests/harness/request.h"

namespace qxtest {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// For these queries the tests expect the look-back to come from the first parameter alone; those
// in kSecondRule take it from the second. An export put in the wrong list fails, because the tests
// below fill only the slot its list names.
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

// whole is the expected conversion of value. INT32_MIN plays two parts in the table: the true
// result for -2147483648, and the answer for NaN, infinities and anything outside the range.
// 2147483520 is the largest float below 2^31, so the next float up already gives INT32_MIN.
struct WholeCase {
  float value;
  int32_t whole;
};
// Truncation toward zero; NaN and values outside the 32-bit range give
// INT32_MIN.
constexpr WholeCase kWholeCases[] = {
    {14.9f, 14},
    {0.99f, 0},
    {-0.5f, 0},
    {-2.7f, -2},
    {3.0f, 3},
    {2.9f, 2},
    {-1.5f, -1},
    {0.0f, 0},
    {-0.0f, 0},
    {1e-45f, 0},
    {2147483520.0f, 2147483520},
    {-2147483648.0f, INT32_MIN},
    {2147483648.0f, INT32_MIN},
    {-2147483904.0f, INT32_MIN},
    {kInf, INT32_MIN},
    {-kInf, INT32_MIN},
    {kNaN, INT32_MIN},
    {-kNaN, INT32_MIN},
};

TEST(Whole, TruncatesTowardZeroAndMapsTheRestToInt32Min) {
  for (const WholeCase& c : kWholeCases)
    EXPECT_EQ(qx::whole(c.value), c.whole) << c.value;
}

TEST(LookBack, BothRulesApplyTheModulesWholeNumberAndWrap) {
  for (const WholeCase& c : kWholeCases) {
    // The subtraction has to wrap: for the INT32_MIN cases, INT32_MIN - 1 becomes INT32_MAX, which
    // plain signed arithmetic may not compute.
    const int32_t expected = qx::wrapping_sub(c.whole, 1);
    for (Export id : kFirstRule)
      EXPECT_EQ(Request().number(1, c.value).call(id), expected) << c.value;
    for (Export id : kSecondRule)
      EXPECT_EQ(Request().number(2, c.value).call(id), expected) << c.value;
  }
  // The expected value is a literal here, so the wrap is also checked without relying on
  // wrapping_sub.
  EXPECT_EQ(Request().number(2, -2147483648.0f).call(Export::DMA_CALC_PREV),
            INT32_MAX);
}

TEST(LookBack, FirstParameterRule) {
  for (Export id : kFirstRule) {
    // A start of -1 lets the parameter count, giving 14 - 1 = 13; with a start of 0 or 7 the
    // answer is 0, as it is for an absent parameter.
    EXPECT_EQ(Request().number(1, 14.0f).param1_start(-1).call(id), 13);
    EXPECT_EQ(Request().number(1, 14.0f).param1_start(0).call(id), 0);
    EXPECT_EQ(Request().number(1, 14.0f).param1_start(7).call(id), 0);
    EXPECT_EQ(Request().call(id), 0);
    // 0.5 truncates to 0 and gives -1, which differs from the 0 of a missing parameter; -3.2
    // truncates to -3 and gives -4.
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
    // Only the first parameter is set, so the second-parameter rule finds nothing and answers 0
    // rather than 8.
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
    // Queries are picked by name, so one added to kExports is covered without a change to the
    // lists above. With 8 in all four slots, both rules give 7.
    if (std::string(e.name).find("_CALC_PREV") == std::string::npos) continue;
    Request r;
    r.number(1, 8.0f).number(2, 8.0f).number(3, 8.0f).number(4, 8.0f);
    EXPECT_EQ(r.call(e.id), 7) << e.name;
  }
}

TEST(NullRequest, RoutinesRefuseAndQueriesAnswerZero) {
  // A routine signals refusal with -1, while a query answers 0 for a null request, the same as for
  // an absent parameter.
  for (Export id : kRoutines) EXPECT_EQ(call(id, nullptr), -1);
  for (Export id : kFirstRule) EXPECT_EQ(call(id, nullptr), 0);
  for (Export id : kSecondRule) EXPECT_EQ(call(id, nullptr), 0);
}

}  // namespace
}  // namespace qxtest
