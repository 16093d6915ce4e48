// MTM and VROC as a host sees them.
#pragma once

#include "indicators/checks.h"
#include "indicators/descriptor.h"

namespace qx {

// Both descriptors name this as their check. It runs the same check_number_period that
// compare_with_earlier runs before its loop, so the two agree on what is refused; the period read
// into n is dropped here.
inline Verdict check_mtm_vroc(const CalcRequest* request) noexcept {
  int32_t n;
  return check_number_period(request, n);
}

// The divisor is the earlier close, hence the lag in the gaps: with N = 3, a close of 0 at bar 5
// leaves position 8 unwritten. An unchanged close gives 100, the drawn level.
inline constexpr Descriptor kMtm{
    .name = "MTM",
    .title = "momentum",
    .slots = 1,
    .fields = kClose,
    .parameters = {kPeriodParameter},
    .output = "100 x close / close N bars earlier",
    .lookback = LookbackRule::kFirstParameter,
    .check = check_mtm_vroc,
    .writes = from_first_period,
    .written = "from position N on, where the close N bars earlier is above 0",
    // Only where the earlier close is above 0.
    .gaps = {.field = kClose, .lag_of_first_period = true},
    .drawing = {.place = Place::kPanel, .level = 100.0},
    .stream = kFirstPeriodWindow,
};

// The divisor is the bar's own volume, so the gaps have no lag: with N = 3, a volume of 0 at bar 5
// leaves position 5 unwritten, while position 8, if its volume is above 0, gets 100. Unchanged
// volume gives 0, the drawn level.
inline constexpr Descriptor kVroc{
    .name = "VROC",
    .title = "volume rate of change",
    .slots = 1,
    .fields = kVolume,
    .parameters = {kPeriodParameter},
    .output = "100 x (volume - volume N bars earlier) / volume",
    .lookback = LookbackRule::kFirstParameter,
    .check = check_mtm_vroc,
    .writes = from_first_period,
    .written = "from position N on, where the bar's own volume is above 0",
    // Only where the later volume is above 0.
    .gaps = {.field = kVolume},
    .drawing = {.place = Place::kPanel, .level = 0.0},
    .stream = kFirstPeriodWindow,
};

}  // namespace qx
