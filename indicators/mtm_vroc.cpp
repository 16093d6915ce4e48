// MTM: the close as a percentage of the close N bars earlier.
// VROC: the change of volume over N bars as a percentage of the later volume.
// Both share their tests, their loop and their return value; they differ in
// the bar field, the formula and which of the two bars must be above 0.
// The straightforward reading: qxref::mtm and qxref::vroc in
// tests/reference/reference.cpp.
#include "indicators/mtm_vroc.h"

#include "indicators/bars.h"
#include "indicators/checks.h"
#include "indicators/columns.h"
#include "indicators/lanes/sse2.h"
#include "interface/exports.h"
#include "interface/float_state.h"
#include "interface/rules.h"

namespace {

using qx::Doubles2;

// Four positions at a time, two to a register: `term(now, earlier, mask)`
// gives, from the field of two bars and of the bars n earlier (widened
// exactly), their two values in double precision and the mask of the
// positions to write. A position whose test fails is computed and not
// stored.
template <class Field, class Term>
int32_t compare_with_earlier(const CalcRequest* request, Field values,
                             Term term) noexcept {
  int32_t n = 0;
  if (!qx::check_number_period(request, n).accepted()) return qx::kRefused;
  const CalcRequest& r = *request;

  // Held in locals: a store to the result could otherwise be taken to
  // change the request.
  float* const out = r.result;
  const int32_t count = qx::bar_count(r);
  int32_t i = n;
  for (; count - i >= 4; i += 4) {
    Doubles2 low_mask, high_mask;
    const Doubles2 low =
        term(qx::load_two(values, i), qx::load_two(values, i - n), low_mask);
    const Doubles2 high = term(qx::load_two(values, i + 2),
                               qx::load_two(values, i + 2 - n), high_mask);
    const int written = qx::lane_bits(low_mask) | qx::lane_bits(high_mask) << 2;
    if (written == 0xF) {
      qx::store_four_floats(out + i, low, high);
    } else {
      float lane[4];
      qx::store_four_floats(lane, low, high);
      for (int k = 0; k < 4; ++k)
        if (written & (1 << k)) qx::copy_bits(&out[i + k], &lane[k]);
    }
  }
  for (; i < count; ++i) {
    const Doubles2 now = qx::Doubles2::of(values[i]);
    const Doubles2 earlier = qx::Doubles2::of(values[i - n]);
    Doubles2 mask;
    const Doubles2 value = term(now, earlier, mask);
    float lane[2];
    qx::store_two_floats(lane, value);
    if (qx::lane_bits(mask) & 1) qx::copy_bits(&out[i], &lane[0]);
  }
  return n - 1;
}

template <class Bars>
int32_t momentum(const CalcRequest* request, const Bars& bars) noexcept {
  return compare_with_earlier(
      request, bars.close(),
      [](Doubles2 now, Doubles2 earlier, Doubles2& mask) {
        // (C(i) * 100) / C(i - n) where C(i - n) > 0,
        // which fails for a NaN, minus zero and zero
        // alike.
        mask = qx::less(qx::Doubles2::zero(), earlier);
        return (now * qx::Doubles2::of(100.0)) / earlier;
      });
}

template <class Bars>
int32_t volume_rate_of_change(const CalcRequest* request,
                              const Bars& bars) noexcept {
  return compare_with_earlier(
      request, bars.volume(),
      [](Doubles2 now, Doubles2 earlier, Doubles2& mask) {
        // ((V(i) - V(i - n)) * 100) / V(i) where V(i) > 0.
        mask = qx::less(qx::Doubles2::zero(), now);
        return ((now - earlier) * qx::Doubles2::of(100.0)) / now;
      });
}

}  // namespace

QX_DEFINE_ROUTINE(MTM, momentum)
QX_DEFINE_ROUTINE(VROC, volume_rate_of_change)

extern "C" {

QX_API int32_t QX_CALL QXMTM_CALC_PREV(const CalcRequest* request) noexcept {
  const qx::PreservedFloatState preserved;
  return qx::lookback(qx::kMtm.lookback, request);
}

QX_API int32_t QX_CALL QXVROC_CALC_PREV(const CalcRequest* request) noexcept {
  const qx::PreservedFloatState preserved;
  return qx::lookback(qx::kVroc.lookback, request);
}

}  // extern "C"
