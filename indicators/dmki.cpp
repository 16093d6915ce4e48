// DMKI: how far each bar's high rises above the earlier highs of its window,
// against how far its low falls below their lows, as U / (U + D).
#include "interface/exports.h"
#include "interface/float_state.h"
#include "interface/rules.h"

extern "C" {

QX_API int32_t QX_CALL QXDMKI(const CalcRequest* request) noexcept {
  const qx::PreservedFloatState preserved;
  if (request == nullptr) return qx::kRefused;
  const CalcRequest& r = *request;
  if (r.param1 == nullptr) return qx::kRefused;
  if (qx::is_series(r)) return qx::kRefused;
  if (r.param2 != nullptr) return qx::kRefused;
  const int32_t n = qx::whole(r.param1[0]);
  if (n <= 0) return qx::kRefused;

  for (int32_t i = n; i < r.barCount; ++i) {
    const float high = r.bars[i].high;
    const float low = r.bars[i].low;
    // Single-precision sums, rounded at every addition, against this bar's
    // own high and low: nothing can be carried to the next bar.
    float up = 0.0f, down = 0.0f;
    for (int32_t j = 1; j < n; ++j) {
      const BarRecord& earlier = r.bars[i - j];
      if (earlier.high < high)
        up = static_cast<float>(static_cast<double>(up) +
                                (static_cast<double>(high) - earlier.high));
      if (earlier.low > low)
        down = static_cast<float>(static_cast<double>(down) +
                                  (static_cast<double>(earlier.low) - low));
    }
    r.result[i] = static_cast<float>(
        static_cast<double>(up) /
        (static_cast<double>(up) + static_cast<double>(down)));
  }
  return n - 1;
}

QX_API int32_t QX_CALL QXDMKI_CALC_PREV(const CalcRequest* request) noexcept {
  const qx::PreservedFloatState preserved;
  return qx::first_param_lookback(request);
}

}  // extern "C"
