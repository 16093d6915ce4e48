// CYOVAR: the weighted mean (weights 1 to 4) of the close as a percentage of
// the closes P1, P2, P3 and P4 bars earlier. KSTVAR: the same mean of the
// percentage changes from those closes. Only the term differs.
#include "interface/exports.h"
#include "interface/float_state.h"
#include "interface/rules.h"

namespace {

template <class Term>
int32_t weighted_four_periods(const CalcRequest* request, Term term) noexcept {
  if (request == nullptr) return qx::kRefused;
  const CalcRequest& r = *request;
  if (!qx::params_present(r, 4)) return qx::kRefused;
  const int32_t p1 = qx::whole(r.param1[0]);
  const int32_t p2 = qx::whole(r.param2[0]);
  const int32_t p3 = qx::whole(r.param3[0]);
  const int32_t p4 = qx::whole(r.param4[0]);
  if (p4 <= p3) return qx::kRefused;
  if (p3 <= p2) return qx::kRefused;
  if (p2 <= p1) return qx::kRefused;
  if (p1 < 0) return qx::kRefused;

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
