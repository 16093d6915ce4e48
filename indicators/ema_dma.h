// EMA and DMA as a host sees them.
#pragma once

#include "indicators/checks.h"
#include "indicators/descriptor.h"

namespace qx {

inline constexpr Parameter kSmoothedSeries{"X", "series", false};

// With N = 3, a value before of 10 and X = 14, the step gives (28 + 20) / 4 = 12. The routine caps
// N at the bar count, so N = 20 over 5 bars smooths as 5. The stream rule leaves reach null, so
// its kind must be looked at before reach is called.
inline constexpr Descriptor kEma{
    .name = "EMA",
    .title = "exponential moving average",
    .slots = 2,
    .series_first = true,
    .parameters = {kSmoothedSeries, kPeriodParameter},
    .output =
        "(2 X + (N - 1) x the value before) / (N + 1), from the first value "
        "on",
    .lookback = LookbackRule::kFirstParameter,
    .check =
        [](const CalcRequest* request) noexcept {
          int32_t n;
          return check_exponential_average(request, n);
        },
    .writes = every_bar,
    .written = "every position, from 0 on",
    .drawing = {.place = Place::kWithSeries, .level = {}},
    .stream = {.kind = StreamRule::Kind::kExponential},
};

// W stays a float, as truncation would turn 0.25 into 0. With W = 0.25, a value before of 10 and X
// = 14, the step gives 3.5 + 7.5 = 11; a weight above 1 copies the series unchanged.
inline constexpr Descriptor kDma{
    .name = "DMA",
    .title = "weighted moving average",
    .slots = 2,
    .series_first = true,
    .parameters = {kSmoothedSeries, {"W", "weight", false}},
    .output = "W x X + (1 - W) x the value before, from the first value on",
    .lookback = LookbackRule::kSecondParameter,
    .check =
        [](const CalcRequest* request) noexcept {
          float weight;
          return check_weighted_average(request, weight);
        },
    .writes = every_bar,
    .written = "every position, from 0 on",
    .drawing = {.place = Place::kWithSeries, .level = {}},
    .stream = {.kind = StreamRule::Kind::kWeighted},
};

}  // namespace qx
