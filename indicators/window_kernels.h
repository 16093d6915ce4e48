// The kernels of the windows formed afresh (see position_block.h), each
// written once over the lanes `Doubles` and `Floats` in
// window_kernels.inc and compiled twice: for the SSE2 path in
// qx::sse2_path, and for the wide path (AVX2 and FMA) in qx::avx2_path,
// which only a call that wide_lanes_worthwhile() approves enters. How many
// chains of additions a kernel keeps in flight follows from the width's
// register budget (kRegisters), so each path plans for its own registers.
#pragma once

#include <algorithm>
#include <cstdint>

#include "indicators/lanes/avx2.h"
#include "indicators/lanes/sse2.h"
#include "indicators/position_block.h"

namespace qx::sse2_path {
using Doubles = Doubles2;
using Floats = Floats4;
#include "indicators/window_kernels.inc"
}  // namespace qx::sse2_path

#if defined(QX_WIDE_LANES)
QX_WIDE_BEGIN
namespace qx::avx2_path {
using Doubles = Doubles4;
using Floats = Floats8;
#include "indicators/window_kernels.inc"
}  // namespace qx::avx2_path
QX_WIDE_END
#endif

namespace qx {

// The block of add_window: a whole number of passes on either path.
#if defined(QX_WIDE_LANES)
inline constexpr int32_t kWindowBlock =
    std::max(sse2_path::kWindowPositions, avx2_path::kWindowPositions);
#else
inline constexpr int32_t kWindowBlock = sse2_path::kWindowPositions;
#endif

// The block of add_up_and_down: a whole number of passes on either path.
#if defined(QX_WIDE_LANES)
inline constexpr int32_t kExtensionBlock =
    std::max(sse2_path::kExtensionPositions, avx2_path::kExtensionPositions);
#else
inline constexpr int32_t kExtensionBlock = sse2_path::kExtensionPositions;
#endif

}  // namespace qx
