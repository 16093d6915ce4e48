// CYOVAR and KSTVAR as a host sees them.
#pragma once

#include "indicators/checks.h"
#include "indicators/descriptor.h"

namespace qx {

inline Verdict check_cyovar_kstvar(const CalcRequest* request) noexcept {
  int32_t p[4];
  return check_four_periods(request, p);
}

// From the longest period, P4, to the last bar.
inline Positions from_fourth_period(const CalcRequest& request) noexcept {
  return {whole(request.param4[0]), int64_t{bar_count(request)} - 1};
}

inline constexpr Parameter kFourPeriods[4] = {
    {"P1", "first period", true},
    {"P2", "second period", true},
    {"P3", "third period", true},
    {"P4", "fourth period", true},
};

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
    .drawing = {.place = Place::kPanel, .level = 100.0},
};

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
    .drawing = {.place = Place::kPanel, .level = 0.0},
};

}  // namespace qx
