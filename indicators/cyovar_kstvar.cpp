// CYOVAR: the weighted mean (weights 1 to 4) of the close as a percentage of
// the closes P1, P2, P3 and P4 bars earlier. KSTVAR: the same mean of the
// percentage changes from those closes. Only the term differs.
#include "indicators/checks.h"
#include "interface/exports.h"
#include "interface/float_state.h"
#include "interface/rules.h"

namespace {

template <class Term>
int32_t weighted_four_periods(const CalcRequest* request, Term term) noexcept {
  int32_t p[4] = {};
  if (!qx::check_four_periods(request, p).accepted()) return qx::kRefused;
  const CalcRequest& r = *request;
  const int32_t p1 = p[0], p2 = p[1], p3 = p[2], p4 = p[3];

  for (int32_t i = p4; i < r.barCount; ++i) {
    const float c = r.bars[i].close;
    const double sum = term(c, r.bars[i - p1].close, 100.0) +
                       term(c, r.bars[i - p2].close, 200.0) +
                       term(c, r.bars[i - p3].close, 300.0) +
                       term(c, r.bars[i - p4].close, 400.0);
    // The weighted sum is a single-precision value before it is divided.
    const float weighted = static_cast<float>(sum);
    r.result[i] = static_cast<float>(static_cast<double>(weighted) / 10.0);
  }
  return p1 - 1;
}

}  // namespace

extern "C" {

QX_API int32_t QX_CALL QXCYOVAR(const CalcRequest* request) noexcept {
  const qx::PreservedFloatState preserved;
  return weighted_four_periods(request, [](float c, float e, double weight) {
    return static_cast<double>(c) * weight / static_cast<double>(e);
  });
}

QX_API int32_t QX_CALL QXCYOVAR_CALC_PREV(const CalcRequest* request) noexcept {
  const qx::PreservedFloatState preserved;
  return qx::second_param_lookback(request);
}

QX_API int32_t QX_CALL QXKSTVAR(const CalcRequest* request) noexcept {
  const qx::PreservedFloatState preserved;
  return weighted_four_periods(request, [](float c, float e, double weight) {
    return (static_cast<double>(c) - static_cast<double>(e)) * weight /
           static_cast<double>(e);
  });
}

QX_API int32_t QX_CALL QXKSTVAR_CALC_PREV(const CalcRequest* request) noexcept {
  const qx::PreservedFloatState preserved;
  return qx::second_param_lookback(request);
}

}  // extern "C"
