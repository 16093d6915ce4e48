// EMA and DMA: recursive smoothings of the series that the host passes in
// param1. Each step uses the value that the step before stored.
#include "indicators/ema_dma.h"

#include "indicators/checks.h"
#include "interface/exports.h"
#include "interface/float_state.h"
#include "interface/rules.h"

extern "C" {

QX_API int32_t QX_CALL QXEMA(const CalcRequest* request) noexcept {
  const qx::PreservedFloatState preserved;
  int32_t n = 0;
  if (!qx::check_exponential_average(request, n).accepted())
    return qx::kRefused;
  const CalcRequest& r = *request;
  if (n > r.barCount) n = r.barCount;

  const double older_weight = static_cast<double>(n - 1);
  // n + 1, formed in double: n may be INT32_MAX, and the sum is exact there.
  const double divisor = static_cast<double>(n) + 1.0;
  const float* const input = r.param1;
  qx::copy_bits(&r.result[0], &input[0]);
  // `previous` holds exactly the float last stored into result, so reading
  // it is reading result[i - 1] back, without the round trip through memory.
  float previous = r.result[0];
  for (int32_t i = 1; i < r.barCount; ++i) {
    previous = static_cast<float>(
        qx::add_keeping_first(2.0 * input[i], older_weight * previous) /
        divisor);
    r.result[i] = previous;
  }
  return 0;
}

QX_API int32_t QX_CALL QXEMA_CALC_PREV(const CalcRequest* request) noexcept {
  const qx::PreservedFloatState preserved;
  return qx::lookback(qx::kEma.lookback, request);
}

QX_API int32_t QX_CALL QXDMA(const CalcRequest* request) noexcept {
  const qx::PreservedFloatState preserved;
  float weight = 0.0f;
  if (!qx::check_weighted_average(request, weight).accepted())
    return qx::kRefused;
  const CalcRequest& r = *request;

  const float* const input = r.param1;
  qx::copy_bits(&r.result[0], &input[0]);
  if (weight > 1.0f) {
    for (int32_t i = 1; i < r.barCount; ++i)
      qx::copy_bits(&r.result[i], &input[i]);
    return 0;
  }
  const double w = weight;
  const double older_weight = 1.0 - w;
  float previous = r.result[0];
  for (int32_t i = 1; i < r.barCount; ++i) {
    previous = static_cast<float>(
        qx::add_keeping_first(w * input[i], older_weight * previous));
    r.result[i] = previous;
  }
  return 0;
}

QX_API int32_t QX_CALL QXDMA_CALC_PREV(const CalcRequest* request) noexcept {
  const qx::PreservedFloatState preserved;
  return qx::lookback(qx::kDma.lookback, request);
}

}  // extern "C"
