// CYOVAR and KSTVAR as a host sees them.
#pragma once

#include "indicators/checks.h"
#include "indicators/descriptor.h"

namespace qx {

// Adapts check_four_periods to the single-argument signature that Descriptor::check requires; the
// periods land in a local array and are dropped, since only the Verdict is passed on.
inline Verdict check_cyovar_kstvar(const CalcRequest* request) noexcept {
  int32_t p[4];
  return check_four_periods(request, p);
}

// From the longest period, P4, on.
inline Positions from_fourth_period(const CalcRequest& request) noexcept {
  // With P4 = 30, 100 bars give positions 30 to 99, while 20 bars give an empty span, because
  // Positions::over caps the start at the bar count.
  return Positions::from(whole(request.param4[0]));
}

// A window of the longest period, P4.
inline constexpr StreamRule kFourthPeriodWindow{
    .reach = [](const float* params) noexcept {
      // Parameters arrive in slot order, so index 3 is P4. The zero means that a new or changed
      // bar alters the newest position alone.
      return StreamRule::Reach{whole(params[3]), 0};
    }};

// The order must match the request's slots: from_fourth_period and kFourthPeriodWindow both find
// P4 by its place.
inline constexpr Parameter kFourPeriods[4] = {
    {"P1", "first period", true},
    {"P2", "second period", true},
    {"P3", "third period", true},
    {"P4", "fourth period", true},
};

// An unchanged close gives 100, hence the marked level. The look-back query answers from P2,
// independently of the P4 start of writing.
inline constexpr Descriptor kCyovar{
    .name = "CYOVAR",
    .title = "weighted four-period ratio",
    .slots = 4,
    .fields = kClose,
    .parameters = {kFourPeriods[0], kFourPeriods[1], kFourPeriods[2],
                   kFourPeriods[3]},
    .output = "weighted mean (1 to 4) of 100 x close / close Pk bars earlier",
    .lookback = LookbackRule::kSecondParameter,
    .check = check_cyovar_kstvar,
    .writes = from_fourth_period,
    .written = "from position P4 on",
    .drawing = {.place = Place::kPanel, .level = 100.0},
    .stream = kFourthPeriodWindow,
};

// Shares its check, written range and window with kCyovar; here an unchanged close gives 0.
inline constexpr Descriptor kKstvar{
    .name = "KSTVAR",
    .title = "weighted four-period change",
    .slots = 4,
    .fields = kClose,
    .parameters = {kFourPeriods[0], kFourPeriods[1], kFourPeriods[2],
                   kFourPeriods[3]},
    .output =
        "weighted mean (1 to 4) of the percentage change from the close Pk "
        "bars earlier",
    .lookback = LookbackRule::kSecondParameter,
    .check = check_cyovar_kstvar,
    .writes = from_fourth_period,
    .written = "from position P4 on",
    .drawing = {.place = Place::kPanel, .level = 0.0},
    .stream = kFourthPeriodWindow,
};

}  // namespace qx
