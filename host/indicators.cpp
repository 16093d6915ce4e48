/*
 * Holds the fixed table that describes each indicator: its name, parameters, the bar fields it
 * reads, a one-line formula and the function that checks a request for it. The small wrappers at
 * the top give the differing qx checks one signature, so that a table row can store a plain
 * function pointer. A caller finds a row by name or walks the whole table, then reaches the check
 * through the row. The table is constant and nothing here changes state, so calls may come in any
 * order.
 */
#include "host/indicators.h"

#include <cctype>

#include "indicators/checks.h"

namespace qxhost {
namespace {

// The period that the qx check hands back goes into a local and is dropped; only the verdict
// leaves. The rows DMKI, MTM and VROC share this wrapper.
qx::Verdict check_number_period(const CalcRequest* request) noexcept {
  int32_t n;
  return qx::check_number_period(request, n);
}
qx::Verdict check_volume_ratio(const CalcRequest* request) noexcept {
  int32_t n;
  return qx::check_volume_ratio(request, n);
}
qx::Verdict check_volume_ratio_crossing(const CalcRequest* request) noexcept {
  int32_t n, m;
  return qx::check_volume_ratio_crossing(request, n, m);
}
qx::Verdict check_volume_surge(const CalcRequest* request) noexcept {
  int32_t n, shift;
  float factor;
  return qx::check_volume_surge(request, n, shift, factor);
}
// The array has one element for each of P1 to P4, the parameters of CYOVAR and KSTVAR, which share
// this check.
qx::Verdict check_four_periods(const CalcRequest* request) noexcept {
  int32_t p[4];
  return qx::check_four_periods(request, p);
}
// Only the period comes back here: X, the series in the EMA row, has no output argument.
qx::Verdict check_exponential_average(const CalcRequest* request) noexcept {
  int32_t n;
  return qx::check_exponential_average(request, n);
}
qx::Verdict check_weighted_average(const CalcRequest* request) noexcept {
  float weight;
  return qx::check_weighted_average(request, weight);
}
qx::Verdict check_accumulation(const CalcRequest* request) noexcept {
  int32_t selector;
  return qx::check_accumulation(request, selector);
}

// The flag is true for the parameters that the checks return as int32_t and false for series and
// float values.
constexpr Parameter kPeriod{"N", "period", true};
// Fills the slots after a row's last parameter. Its names are null, so a reader must stop at the
// row's parameter count: VOLXG has count 3, and its fourth slot is this one.
constexpr Parameter kUnused{nullptr, nullptr, false};
constexpr LookbackRule kFirst = LookbackRule::kFirstParameter;
constexpr LookbackRule kSecond = LookbackRule::kSecondParameter;

// Rows stand in alphabetical order, the same as in indicator_names(). Bar fields are combined with
// |, and 0 marks DMA and EMA, which work on a series argument instead.
constexpr Indicator kIndicators[] = {
    {"CYOVAR",
     "weighted four-period ratio",
     4,
     false,
     false,
     kClose,
     {{"P1", "first period", true},
      {"P2", "second period", true},
      {"P3", "third period", true},
      {"P4", "fourth period", true}},
     "weighted mean (1 to 4) of 100 x close / close Pk bars earlier",
     kSecond,
     check_four_periods},
    {"DDEXG",
     "extended-data accumulation",
     2,
     false,
     true,
     kVolume,
     {{"C", "selector code", true},
      {"L", "look-back length", true},
      kUnused,
      kUnused},
     "the result plus extValue1 (C = 1) or extValue2 (C = 2), or 0, when the "
     "data kind is 2; the last bar's volume at the last position when C >= 3",
     kSecond,
     check_accumulation},
    {"DMA",
     "weighted moving average",
     2,
     true,
     false,
     0,
     {{"X", "series", false}, {"W", "weight", false}, kUnused, kUnused},
     "W x X + (1 - W) x the value before, from the first value on",
     kSecond,
     check_weighted_average},
    {"DMKI",
     "high-low extension ratio",
     1,
     false,
     false,
     kHigh | kLow,
     {kPeriod, kUnused, kUnused, kUnused},
     "upward extension / (upward + downward extension), 0 to 1",
     kFirst,
     check_number_period},
    {"EMA",
     "exponential moving average",
     2,
     true,
     false,
     0,
     {{"X", "series", false}, kPeriod, kUnused, kUnused},
     "(2 X + (N - 1) x the value before) / (N + 1), from the first value on",
     kFirst,
     check_exponential_average},
    {"KSTVAR",
     "weighted four-period change",
     4,
     false,
     false,
     kClose,
     {{"P1", "first period", true},
      {"P2", "second period", true},
      {"P3", "third period", true},
      {"P4", "fourth period", true}},
     "weighted mean (1 to 4) of the percentage change from the close Pk bars "
     "earlier",
     kSecond,
     check_four_periods},
    {"MTM",
     "momentum",
     1,
     false,
     false,
     kClose,
     {kPeriod, kUnused, kUnused, kUnused},
     "100 x close / close N bars earlier",
     kFirst,
     check_number_period},
    {"VOLXG",
     "volume surge signal",
     3,
     false,
     false,
     kVolume,
     {kPeriod, {"S", "shift", true}, {"K", "surge factor", false}, kUnused},
     "1 where the volume S bars earlier exceeds K times the average volume "
     "of the N bars ending with it, else 0",
     kSecond,
     check_volume_surge},
    {"VR",
     "volume ratio",
     1,
     false,
     false,
     kClose | kVolume,
     {kPeriod, kUnused, kUnused, kUnused},
     "100 x (rising + half unchanged volume) / (falling + half unchanged "
     "volume) over N bars",
     kFirst,
     check_volume_ratio},
    {"VROC",
     "volume rate of change",
     1,
     false,
     false,
     kVolume,
     {kPeriod, kUnused, kUnused, kUnused},
     "100 x (volume - volume N bars earlier) / volume",
     kFirst,
     check_number_period},
    {"VRXG",
     "volume-ratio crossing signal",
     2,
     false,
     false,
     kClose | kVolume,
     {kPeriod, {"M", "averaging length", true}, kUnused, kUnused},
     "1 where the volume ratio, at 70 or less, crosses its M-position "
     "average from below, else 0",
     kSecond,
     check_volume_ratio_crossing},
};

}  // namespace

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  // Keeps b[i] in range below and stops a prefix from matching: "vr" equals "VR" but not "VROC".
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::span<const Indicator> indicators() { return kIndicators; }

// The loop variable must stay a reference, since the address returned is that of the table row
// itself. The caller does not own it, and gets null when no name matches.
const Indicator* find_indicator(std::string_view name) {
  for (const Indicator& indicator : kIndicators)
    if (equals_ignoring_case(indicator.name, name)) return &indicator;
  return nullptr;
}

// Written by hand, so a row added to or renamed in kIndicators needs the same change here.
const char* indicator_names() {
  return "CYOVAR DDEXG DMA DMKI EMA KSTVAR MTM VOLXG VR VROC VRXG";
}

// Expects a single field, not a mask: kHigh | kLow matches no case and would come out as "volume".
const char* field_name(BarField field) {
  switch (field) {
    case kHigh:
      return "high";
    case kLow:
      return "low";
    case kClose:
      return "close";
    default:
      return "volume";
  }
}

}  // namespace qxhost
