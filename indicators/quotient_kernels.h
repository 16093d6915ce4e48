// The kernels of the routines bound by their double divisions (MTM, VROC,
// CYOVAR, KSTVAR), each written once over the lanes `Doubles` in
// quotient_kernels.inc and compiled twice: for the SSE2 path in
// qx::quotients_sse2 and for the wide path in qx::quotients_avx2, which a
// call enters only when wide_lanes_available() answers true. A wide
// division takes four positions in the time that an SSE2 one takes two, and
// every lane does the operations of the scalar reading in its order, so
// both paths give the same bits.
#pragma once

#include <cstdint>
#include <type_traits>

#include "indicators/bars.h"
#include "indicators/lanes/avx2.h"
#include "indicators/lanes/sse2.h"
#include "interface/rules.h"

namespace qx {

// The quotient of a bar's field and the same field n bars earlier.
enum class Quotient {
  kMomentum,    // (C(i) * 100) / C(i - n), where C(i - n) > 0
  kVolumeRate,  // ((V(i) - V(i - n)) * 100) / V(i), where V(i) > 0
};

// The term of one of four earlier closes e, of weight w.
enum class WeightedTerm {
  kCloseRatio,    // C * w / e
  kRateOfChange,  // (C - e) * w / e
};

}  // namespace qx

namespace qx::quotients_sse2 {
using Doubles = Doubles2;
#include "indicators/quotient_kernels.inc"
}  // namespace qx::quotients_sse2

#if defined(QX_WIDE_LANES)
QX_WIDE_BEGIN
namespace qx::quotients_avx2 {
using Doubles = Doubles4;
#include "indicators/quotient_kernels.inc"
}  // namespace qx::quotients_avx2
QX_WIDE_END
#endif
