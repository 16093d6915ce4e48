// The volume-ratio series, shared by VR and VRXG so that the two can never
// drift apart.
#pragma once

#include <cstdint>

#include "interface/calc_request.h"

namespace qx {

// Writes the volume ratio of period n (n >= 1) into out[n] .. out[count - 1];
// out[0] .. out[n - 1] are neither read nor written.
void volume_ratio_series(const BarRecord* bars, int32_t count, int32_t n,
                         float* out) noexcept;

}  // namespace qx
