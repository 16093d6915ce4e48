// VR: volume on rising bars plus half the volume on unchanged bars, as a
// percentage of volume on falling bars plus the same half, over N bars
// (indicators/volume_ratio.cpp).
// The straightforward reading: qxref::vr in tests/reference/reference.cpp.
#include "indicators/vr.h"

#include "indicators/bars.h"
#include "indicators/checks.h"
#include "indicators/columns.h"
#include "indicators/volume_ratio.h"
#include "interface/exports.h"
#include "interface/float_state.h"
#include "interface/rules.h"

namespace {

template <class Bars>
int32_t volume_ratio(const CalcRequest* request, const Bars& bars) noexcept {
  int32_t n = 0;
  if (!qx::check_volume_ratio(request, n).accepted()) return qx::kRefused;
  const CalcRequest& r = *request;

  qx::volume_ratio_series(bars, r.barCount, n, r.result);
  return 1;
}

}  // namespace

QX_DEFINE_ROUTINE(VR, volume_ratio)

extern "C" {

QX_API int32_t QX_CALL QXVR_CALC_PREV(const CalcRequest* request) noexcept {
  const qx::PreservedFloatState preserved;
  return qx::lookback(qx::kVr.lookback, request);
}

}  // extern "C"
