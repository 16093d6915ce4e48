// EMA and DMA: recursive smoothings of the series that the host passes in
// param1. Each step uses the value that the step before stored. Neither
// reads a bar, so their forms over columns are the same calls.
#include "indicators/ema_dma.h"

#include "indicators/checks.h"
#include "indicators/columns.h"
#include "indicators/smoothing.h"
#include "interface/exports.h"
#include "interface/float_state.h"
#include "interface/rules.h"

namespace {

template <class Bars>
int32_t exponential_average(const CalcRequest* request, const Bars&) noexcept {
  int32_t n = 0;
  if (!qx::check_exponential_average(request, n).accepted())
    return qx::kRefused;
  const CalcRequest& r = *request;
  if (n > r.barCount) n = r.barCount;

  const qx::EmaStep step(n);
  const float* const input = r.param1;
  qx::copy_bits(&r.result[0], &input[0]);
  // `previous` holds exactly the float last stored into result, so reading
  // it is reading result[i - 1] back, without the round trip through memory.
  float previous = r.result[0];
  for (int32_t i = 1; i < r.barCount; ++i) {
    previous = step(input[i], previous);
    r.result[i] = previous;
  }
  return 0;
}

template <class Bars>
int32_t weighted_average(const CalcRequest* request, const Bars&) noexcept {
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
  const qx::DmaStep step(weight);
  float previous = r.result[0];
  for (int32_t i = 1; i < r.barCount; ++i) {
    previous = step(input[i], previous);
    r.result[i] = previous;
  }
  return 0;
}

}  // namespace

QX_DEFINE_ROUTINE(EMA, exponential_average)
QX_DEFINE_ROUTINE(DMA, weighted_average)

extern "C" {

QX_API int32_t QX_CALL QXEMA_CALC_PREV(const CalcRequest* request) noexcept {
  const qx::PreservedFloatState preserved;
  return qx::lookback(qx::kEma.lookback, request);
}

QX_API int32_t QX_CALL QXDMA_CALC_PREV(const CalcRequest* request) noexcept {
  const qx::PreservedFloatState preserved;
  return qx::lookback(qx::kDma.lookback, request);
}

}  // extern "C"
