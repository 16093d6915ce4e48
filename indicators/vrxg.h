// VRXG as a host sees it, and the routine with its working storage
// supplied from outside, so that tests can make the allocation fail; the
// export obtains it from the C heap.
#pragma once

#include <cstddef>
#include <cstdint>

#include "indicators/bars.h"
#include "indicators/checks.h"
#include "indicators/descriptor.h"
#include "interface/calc_request.h"

namespace qx {

inline constexpr Descriptor kVrxg{
    .name = "VRXG",
    .title = "volume-ratio crossing signal",
    .slots = 2,
    .fields = kClose | kVolume,
    .parameters = {kPeriodParameter, {"M", "averaging length", true}},
    .output =
        "1 where the volume ratio, at 70 or less, crosses its M-position "
        "average from below, else 0",
    .lookback = LookbackRule::kSecondParameter,
    .check =
        [](const CalcRequest* request) noexcept {
          int32_t n, m;
          return check_volume_ratio_crossing(request, n, m);
        },
    .writes = from_first_period,
    .written = "from position N on",
    .drawing = {.place = Place::kSignal, .level = {}},
    // The first signal position.
    .stream = {.reach =
                   [](const float* params) noexcept {
                     const int64_t n = whole(params[0]), m = whole(params[1]);
                     return StreamRule::Reach{m >= 1 ? n + m : n + 1, 0};
                   }},
};

// Positions whose volume ratios and averages are formed at a time: the
// call obtains room for them and for the M positions before them, not for
// the whole series.
inline constexpr int32_t kVrxgBlock = 4096;

struct WorkingStorage {
  void* (*obtain)(std::size_t bytes) noexcept;
  void (*release)(void* block) noexcept;
};

// Bars is RecordBars or ColumnBars.
template <class Bars>
int32_t volume_ratio_crossing(const CalcRequest* request, const Bars& bars,
                              const WorkingStorage& storage) noexcept;

}  // namespace qx
