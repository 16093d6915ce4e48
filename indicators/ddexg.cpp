// DDEXG: adds an extended-data value to every position of the host's own
// result series, or clears it, when dataKind is 2; with a selector of 3 or
// more the last position takes the last bar's volume.
#include "indicators/ddexg.h"

#include "indicators/bars.h"
#include "indicators/checks.h"
#include "indicators/columns.h"
#include "interface/exports.h"
#include "interface/float_state.h"
#include "interface/rules.h"

namespace {

template <class Bars>
int32_t accumulation(const CalcRequest* request, const Bars& bars) noexcept {
  int32_t selector = 0;
  if (!qx::check_accumulation(request, selector).accepted())
    return qx::kRefused;
  const CalcRequest& r = *request;

  if (r.dataKind == 2 && r.barCount > 0) {
    if (selector == 1 || selector == 2) {
      // extData is read only here: the host guarantees a record then.
      const double addend =
          selector == 1 ? r.extData->extValue1 : r.extData->extValue2;
      for (int32_t i = 0; i < r.barCount; ++i)
        r.result[i] =
            static_cast<float>(qx::add_keeping_first(r.result[i], addend));
    } else {
      for (int32_t i = 0; i < r.barCount; ++i) r.result[i] = 0.0f;
    }
  }
  if (selector > 2 && r.barCount >= 1) {
    const int32_t last = r.barCount - 1;
    qx::copy_bits(&r.result[last], bars.volume().address(last));
  }
  return 1;
}

}  // namespace

QX_DEFINE_ROUTINE(DDEXG, accumulation)

extern "C" {

QX_API int32_t QX_CALL QXDDEXG_CALC_PREV(const CalcRequest* request) noexcept {
  const qx::PreservedFloatState preserved;
  return qx::lookback(qx::kDdexg.lookback, request);
}

}  // extern "C"
