// DDEXG as a host sees it.
#pragma once

#include "indicators/checks.h"
#include "indicators/descriptor.h"

namespace qx {

inline constexpr Descriptor kDdexg{
    .name = "DDEXG",
    .title = "extended-data accumulation",
    .slots = 2,
    .reads_result = true,
    .fields = kVolume,
    .parameters = {{"C", "selector code", true},
                   {"L", "look-back length", true}},
    .output =
        "the result plus extValue1 (C = 1) or extValue2 (C = 2), or 0, when "
        "the data kind is 2; the last bar's volume at the last position when "
        "C >= 3",
    .lookback = LookbackRule::kSecondParameter,
    .check =
        [](const CalcRequest* request) noexcept {
          int32_t selector;
          return check_accumulation(request, selector);
        },
    // Every position when the data kind is 2; else the last one when the
    // selector code is 3 or more; else none.
    .writes =
        [](const CalcRequest& r) noexcept {
          if (r.dataKind == 2) return Positions::from(0);
          if (whole(r.param1[0]) >= 3) return Positions::last_only();
          return Positions{};
        },
    .written =
        "every position when the data kind is 2; otherwise the last position "
        "alone when C is 3 or more, else none",
    .drawing = {.place = Place::kPanel, .level = {}},
    // The last bar's volume leaves the position before it.
    .stream = {.reach =
                   [](const float*) noexcept {
                     return StreamRule::Reach{0, 1};
                   }},
};

}  // namespace qx
