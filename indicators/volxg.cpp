// VOLXG: 1.0 where a bar's volume exceeds K times the average volume of the
// N bars ending with it, reported S positions later.
#include <algorithm>

#include "interface/exports.h"
#include "interface/float_state.h"
#include "interface/rules.h"

extern "C" {

QX_API int32_t QX_CALL QXVOLXG(const CalcRequest* request) noexcept {
  const qx::PreservedFloatState preserved;
  if (request == nullptr) return qx::kRefused;
  const CalcRequest& r = *request;
  if (!qx::params_present(r, 3)) return qx::kRefused;
  const int32_t n = qx::whole(r.param1[0]);
  const int32_t shift = qx::whole(r.param2[0]);
  const float factor = r.param3[0];
  if (n <= 0) return qx::kRefused;
  if (shift >= n) return qx::kRefused;

  // Position i reports bar i - shift, whose window is bars i - shift - n + 1
  // .. i - shift. In 64 bits, so that the range is the true one: from the
  // first position whose window starts at bar 1 or later (and not before
  // position 0) to the last one whose bar exists.
  const int64_t first = std::max<int64_t>(0, int64_t{n} + shift);
  const int64_t last = int64_t{r.barCount} - 1 + std::min(shift, 0);
  for (int64_t i = first; i <= last; ++i) {
    const BarRecord* const bar = r.bars + (i - shift);
    float total = 0.0f;
    for (int32_t j = 0; j < n; ++j)
      total =
          static_cast<float>(static_cast<double>(total) + (bar - j)->volume);
    const float average = static_cast<float>(static_cast<double>(total) / n);
    const float threshold =
        static_cast<float>(static_cast<double>(average) * factor);
    // A NaN on either side gives 0.0.
    r.result[i] = bar->volume > threshold ? 1.0f : 0.0f;
  }
  return qx::wrapping_add(n, shift);
}

QX_API int32_t QX_CALL QXVOLXG_CALC_PREV(const CalcRequest* request) noexcept {
  const qx::PreservedFloatState preserved;
  return qx::second_param_lookback(request);
}

}  // extern "C"
