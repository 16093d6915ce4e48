// MTM: the close as a percentage of the close N bars earlier.
// VROC: the change of volume over N bars as a percentage of the later volume.
// Both share their tests, their loop and their return value; they differ in
// the bar field, the formula and which of the two bars must be above 0.
#include "interface/exports.h"
#include "interface/float_state.h"
#include "interface/rules.h"

namespace {

template <class WriteTerm>
int32_t compare_with_earlier(const CalcRequest* request,
                             WriteTerm write_term) noexcept {
  if (request == nullptr) return qx::kRefused;
  const CalcRequest& r = *request;
  if (r.param1 == nullptr) return qx::kRefused;
  if (qx::is_series(r)) return qx::kRefused;
  if (r.param2 != nullptr) return qx::kRefused;
  const int32_t n = qx::whole(r.param1[0]);
  if (n <= 0) return qx::kRefused;

  for (int32_t i = n; i < r.barCount; ++i)
    write_term(r.bars[i], r.bars[i - n], r.result[i]);
  return n - 1;
}

}  // namespace

extern "C" {

QX_API int32_t QX_CALL QXMTM(const CalcRequest* request) noexcept {
  const qx::PreservedFloatState preserved;
  return compare_with_earlier(
      request, [](const BarRecord& now, const BarRecord& earlier, float& out) {
        // Fails for a NaN, minus zero and zero alike.
        if (earlier.close > 0.0f)
          out = static_cast<float>(static_cast<double>(now.close) * 100.0 /
                                   static_cast<double>(earlier.close));
      });
}

QX_API int32_t QX_CALL QXMTM_CALC_PREV(const CalcRequest* request) noexcept {
  const qx::PreservedFloatState preserved;
  return qx::first_param_lookback(request);
}

QX_API int32_t QX_CALL QXVROC(const CalcRequest* request) noexcept {
  const qx::PreservedFloatState preserved;
  return compare_with_earlier(
      request, [](const BarRecord& now, const BarRecord& earlier, float& out) {
        if (now.volume > 0.0f)
          out = static_cast<float>((static_cast<double>(now.volume) -
                                    static_cast<double>(earlier.volume)) *
                                   100.0 / static_cast<double>(now.volume));
      });
}

QX_API int32_t QX_CALL QXVROC_CALC_PREV(const CalcRequest* request) noexcept {
  const qx::PreservedFloatState preserved;
  return qx::first_param_lookback(request);
}

}  // extern "C"
