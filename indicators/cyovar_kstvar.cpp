// CYOVAR: the weighted mean (weights 1 to 4) of the close as a percentage of
// the closes P1, P2, P3 and P4 bars earlier. KSTVAR: the same mean of the
// percentage changes from those closes. Only the term differs.
// The straightforward reading: qxref::cyovar and qxref::kstvar in
// tests/reference/reference.cpp.
#include "indicators/cyovar_kstvar.h"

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
using qx::WeightedTerm;

// The positions from P4 on: on the wide path while four are left, then on
// the SSE2 path while two are left, then the last one alone.
template <WeightedTerm kind, class Bars>
int32_t weighted_four_periods(const CalcRequest* request,
                              const Bars& bars) noexcept {
  int32_t p[4] = {};
  if (!qx::check_four_periods(request, p).accepted()) return qx::kRefused;
  const CalcRequest& r = *request;

  // Held in locals: a store to the result could otherwise be taken to
  // change the request.
  const auto closes = bars.close();
  float* const out = r.result;
  const int32_t count = qx::bar_count(r);
  int32_t i = p[3];
#if defined(QX_WIDE_LANES)
  if (qx::wide_lanes_available())
    i = qx::quotients_avx2::weighted_means<kind>(closes, p, i, count, out);
#endif
  i = qx::quotients_sse2::weighted_means<kind>(closes, p, i, count, out);
  if (i < count) {
    // Both lanes the last position's.
    float last[2];
    qx::store_two_floats(
        last,
        qx::quotients_sse2::weighted_mean<kind>(
            Doubles2::of(closes[i]), Doubles2::of(closes[i - p[0]]),
            Doubles2::of(closes[i - p[1]]), Doubles2::of(closes[i - p[2]]),
            Doubles2::of(closes[i - p[3]])));
    out[i] = last[0];
  }
  return p[0] - 1;
}

template <class Bars>
int32_t close_oscillator(const CalcRequest* request,
                         const Bars& bars) noexcept {
  return weighted_four_periods<WeightedTerm::kCloseRatio>(request, bars);
}

template <class Bars>
int32_t summed_rates_of_change(const CalcRequest* request,
                               const Bars& bars) noexcept {
  return weighted_four_periods<WeightedTerm::kRateOfChange>(request, bars);
}

}  // namespace

QX_DEFINE_ROUTINE(CYOVAR, close_oscillator)
QX_DEFINE_ROUTINE(KSTVAR, summed_rates_of_change)

extern "C" {

QX_API int32_t QX_CALL QXCYOVAR_CALC_PREV(const CalcRequest* request) noexcept {
  const qx::PreservedFloatState preserved;
  return qx::lookback(qx::kCyovar.lookback, request);
}

QX_API int32_t QX_CALL QXKSTVAR_CALC_PREV(const CalcRequest* request) noexcept {
  const qx::PreservedFloatState preserved;
  return qx::lookback(qx::kKstvar.lookback, request);
}

}  // extern "C"
