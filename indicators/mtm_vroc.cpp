// MTM: the close as a percentage of the close N bars earlier.
// VROC: the change of volume over N bars as a percentage of the later volume.
// Both share their tests, their loop and their return value; they differ in
// the bar field, the formula and which of the two bars must be above 0.
// The straightforward reading: qxref::mtm and qxref::vroc in
// tests/reference/reference.cpp.
#include "indicators/mtm_vroc.h"

#include "indicators/bars.h"
#include "indicators/checks.h"
#include "indicators/columns.h"
#include "indicators/lanes/sse2.h"
#include "indicators/quotient_kernels.h"
#include "interface/exports.h"
#include "interface/float_state.h"
#include "interface/rules.h"

namespace {

using qx::Doubles2;
using qx::Quotient;

// The positions from n on: on the wide path while eight are left, then on
// the SSE2 path while four are left, then one at a time.
template <Quotient kind, class Field>
int32_t compare_with_earlier(const CalcRequest* request,
                             Field values) noexcept {
  int32_t n = 0;
  if (!qx::check_number_period(request, n).accepted()) return qx::kRefused;
  const CalcRequest& r = *request;

  // Held in locals: a store to the result could otherwise be taken to
  // change the request.
  float* const out = r.result;
  const int32_t count = qx::bar_count(r);
  int32_t i = n;
#if defined(QX_WIDE_LANES)
  if (qx::wide_lanes_available())
    i = qx::quotients_avx2::quotients<kind>(values, n, i, count, out);
#endif
  i = qx::quotients_sse2::quotients<kind>(values, n, i, count, out);
  for (; i < count; ++i) {
    Doubles2 mask;
    const Doubles2 value = qx::quotients_sse2::quotient<kind>(
        Doubles2::of(values[i]), Doubles2::of(values[i - n]), mask);
    float lane[2];
    qx::store_two_floats(lane, value);
    if (qx::lane_bits(mask) & 1) qx::copy_bits(&out[i], &lane[0]);
  }
  return n - 1;
}

template <class Bars>
int32_t momentum(const CalcRequest* request, const Bars& bars) noexcept {
  return compare_with_earlier<Quotient::kMomentum>(request, bars.close());
}

template <class Bars>
int32_t volume_rate_of_change(const CalcRequest* request,
                              const Bars& bars) noexcept {
  return compare_with_earlier<Quotient::kVolumeRate>(request, bars.volume());
}

}  // namespace

QX_DEFINE_ROUTINE(MTM, momentum)
QX_DEFINE_ROUTINE(VROC, volume_rate_of_change)

extern "C" {

QX_API int32_t QX_CALL QXMTM_CALC_PREV(const CalcRequest* request) noexcept {
  const qx::PreservedFloatState preserved;
  return qx::lookback(qx::kMtm.lookback, request);
}

QX_API int32_t QX_CALL QXVROC_CALC_PREV(const CalcRequest* request) noexcept {
  const qx::PreservedFloatState preserved;
  return qx::lookback(qx::kVroc.lookback, request);
}

}  // extern "C"
