// VRXG with its working storage supplied from outside, so that tests can
// make the allocation fail; the export obtains it from the C heap.
#pragma once

#include <cstddef>
#include <cstdint>

#include "indicators/bars.h"
#include "interface/calc_request.h"

namespace qx {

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
