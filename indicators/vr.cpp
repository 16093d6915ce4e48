// VR: volume on rising bars plus half the volume on unchanged bars, as a
// percentage of volume on falling bars plus the same half, over N bars.
#include "indicators/volume_ratio.h"
#include "interface/exports.h"
#include "interface/float_state.h"
#include "interface/rules.h"

namespace qx {

void volume_ratio_series(const BarRecord* bars, int32_t count, int32_t n,
                         float* out) noexcept {
  for (int32_t i = n; i < count; ++i) {
    // Formed afresh for every position: a sum carried from the position
    // before would round differently.
    double up = 0.0, down = 0.0, unchanged = 0.0;
    for (int32_t k = i; k > i - n; --k) {
      const float before = bars[k - 1].close;
      const float close = bars[k].close;
      const double volume = bars[k].volume;
      // A NaN close fails all three tests and adds to no sum.
      if (before < close)
        up += volume;
      else if (before > close)
        down += volume;
      else if (before == close)
        unchanged += volume;
    }
    if (down == 0.0)
      out[i] = 0.0f;
    else
      out[i] = static_cast<float>((unchanged / 2.0 + up) * 100.0 /
                                  (unchanged / 2.0 + down));
  }
}

}  // namespace qx

extern "C" {

QX_API int32_t QX_CALL QXVR(const CalcRequest* request) noexcept {
  const qx::PreservedFloatState preserved;
  if (request == nullptr) return qx::kRefused;
  const CalcRequest& r = *request;
  if (!qx::params_present(r, 1)) return qx::kRefused;
  const int32_t n = qx::whole(r.param1[0]);
  if (n <= 0) return qx::kRefused;

  qx::volume_ratio_series(r.bars, r.barCount, n, r.result);
  return 1;
}

QX_API int32_t QX_CALL QXVR_CALC_PREV(const CalcRequest* request) noexcept {
  const qx::PreservedFloatState preserved;
  return qx::first_param_lookback(request);
}

}  // extern "C"
