// VRXG with its working storage supplied from outside, so that tests can
// make the allocation fail; the export obtains it from the C heap.
#pragma once

#include <cstddef>
#include <cstdint>

#include "interface/calc_request.h"

namespace qx {

struct WorkingStorage {
  void* (*obtain)(std::size_t bytes) noexcept;
  void (*release)(void* block) noexcept;
};

int32_t volume_ratio_crossing(const CalcRequest* request,
                              const WorkingStorage& storage) noexcept;

}  // namespace qx
