// VR as a host sees it.
#pragma once

#include "indicators/checks.h"
#include "indicators/descriptor.h"

namespace qx {

inline constexpr Descriptor kVr{
    .name = "VR",
    .title = "volume ratio",
    .slots = 1,
    .fields = kClose | kVolume,
    .parameters = {kPeriodParameter},
    .output =
        "100 x (rising + half unchanged volume) / (falling + half unchanged "
        "volume) over N bars",
    .lookback = LookbackRule::kFirstParameter,
    .check =
        [](const CalcRequest* request) noexcept {
          int32_t n;
          return check_volume_ratio(request, n);
        },
    .writes = from_first_period,
    .written = "from position N on",
    // 70: the level under which VRXG looks for its crossings.
    .drawing = {.place = Place::kPanel, .level = 70.0},
    .stream = kFirstPeriodWindow,
};

}  // namespace qx
