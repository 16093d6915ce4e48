// DMKI as a host sees it.
#pragma once

#include "indicators/checks.h"
#include "indicators/descriptor.h"

namespace qx {

inline constexpr Descriptor kDmki{
    .name = "DMKI",
    .title = "high-low extension ratio",
    .slots = 1,
    .fields = kHigh | kLow,
    .parameters = {kPeriodParameter},
    .output = "upward extension / (upward + downward extension), 0 to 1",
    .lookback = LookbackRule::kFirstParameter,
    .check =
        [](const CalcRequest* request) noexcept {
          int32_t n;
          return check_number_period(request, n);
        },
    // Every one of them, a NaN where neither extension is above 0.
    .writes = from_first_period,
    .written = "from position N on",
    .drawing = {.place = Place::kPanel, .level = {}},
    .stream = kFirstPeriodWindow,
};

}  // namespace qx
