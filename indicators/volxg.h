// VOLXG as a host sees it.
#pragma once

#include <algorithm>

#include "indicators/checks.h"
#include "indicators/descriptor.h"

namespace qx {

inline constexpr Descriptor kVolxg{
    .name = "VOLXG",
    .title = "volume surge signal",
    .slots = 3,
    .fields = kVolume,
    .parameters = {kPeriodParameter,
                   {"S", "shift", true},
                   {"K", "surge factor", false}},
    .output =
        "1 where the volume S bars earlier exceeds K times the average volume "
        "of the N bars ending with it, else 0",
    .lookback = LookbackRule::kSecondParameter,
    .check =
        [](const CalcRequest* request) noexcept {
          int32_t n, shift;
          float factor;
          return check_volume_surge(request, n, shift, factor);
        },
    // Position i reports bar i - S: from N + S on, and with a negative
    // shift only up to the last position whose bar exists.
    .writes =
        [](const CalcRequest& r) noexcept {
          const int64_t shift = whole(r.param2[0]);
          return Positions::from(whole(r.param1[0]) + shift, -shift);
        },
    .written =
        "from position N + S on (0 at least); with a negative shift S the "
        "last -S positions stay unwritten",
    .drawing = {.place = Place::kSignal, .level = {}},
    // A negative shift looks ahead.
    .stream = {.reach =
                   [](const float* params) noexcept {
                     const int64_t n = whole(params[0]), s = whole(params[1]);
                     return StreamRule::Reach{std::max<int64_t>(0, n + s),
                                              std::max<int64_t>(0, -s)};
                   }},
};

}  // namespace qx
