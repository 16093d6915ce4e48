// MTM: the close as a percentage of the close N bars earlier.
// VROC: the change of volume over N bars as a percentage of the later volume.
// Both share their tests, their loop and their return value; they differ in
// the bar field, the formula and which of the two bars must be above 0.
#include <emmintrin.h>

#include "indicators/checks.h"
#include "interface/exports.h"
#include "interface/float_state.h"
#include "interface/rules.h"

namespace {

// Four positions at a time: `term` gives, from the fields of bars i .. i + 3
// and of the bars n earlier, the four values in double precision rounded
// once to single, and the mask of the positions to write. A position whose
// test fails is computed and not stored.
template <class Field, class Term>
int32_t compare_with_earlier(const CalcRequest* request, Field field,
                             Term term) noexcept {
  int32_t n = 0;
  if (!qx::check_number_period(request, n).accepted()) return qx::kRefused;
  const CalcRequest& r = *request;

  const BarRecord* const bars = r.bars;
  int32_t i = n;
  // The count never below 0, so that subtracting 3 cannot overflow.
  for (; i < qx::bar_count(r) - 3; i += 4) {
    const __m128 now = _mm_setr_ps(field(bars[i]), field(bars[i + 1]),
                                   field(bars[i + 2]), field(bars[i + 3]));
    const __m128 earlier =
        _mm_setr_ps(field(bars[i - n]), field(bars[i + 1 - n]),
                    field(bars[i + 2 - n]), field(bars[i + 3 - n]));
    __m128 mask;
    const __m128 value = term(now, earlier, mask);
    const int written = _mm_movemask_ps(mask);
    if (written == 0xF) {
      _mm_storeu_ps(r.result + i, value);
    } else {
      float lane[4];
      _mm_storeu_ps(lane, value);
      for (int k = 0; k < 4; ++k)
        if (written & (1 << k)) qx::copy_bits(&r.result[i + k], &lane[k]);
    }
  }
  for (; i < r.barCount; ++i) {
    const __m128 now = _mm_set_ss(field(bars[i]));
    const __m128 earlier = _mm_set_ss(field(bars[i - n]));
    __m128 mask;
    const __m128 value = term(now, earlier, mask);
    if (_mm_movemask_ps(mask) & 1) _mm_store_ss(&r.result[i], value);
  }
  return n - 1;
}

// Two lanes of a quotient, each rounded once to single precision.
inline __m128 to_singles(__m128d low, __m128d high) noexcept {
  return _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high));
}
inline __m128d low_half(__m128 x) noexcept { return _mm_cvtps_pd(x); }
inline __m128d high_half(__m128 x) noexcept {
  return _mm_cvtps_pd(_mm_movehl_ps(x, x));
}

}  // namespace

extern "C" {

QX_API int32_t QX_CALL QXMTM(const CalcRequest* request) noexcept {
  const qx::PreservedFloatState preserved;
  return compare_with_earlier(
      request, [](const BarRecord& bar) { return bar.close; },
      [](__m128 now, __m128 earlier, __m128& mask) {
        // (C(i) * 100) / C(i - n) where C(i - n) > 0, which fails for a
        // NaN, minus zero and zero alike.
        mask = _mm_cmpgt_ps(earlier, _mm_setzero_ps());
        const __m128d hundred = _mm_set1_pd(100.0);
        return to_singles(
            _mm_div_pd(_mm_mul_pd(low_half(now), hundred), low_half(earlier)),
            _mm_div_pd(_mm_mul_pd(high_half(now), hundred),
                       high_half(earlier)));
      });
}

QX_API int32_t QX_CALL QXMTM_CALC_PREV(const CalcRequest* request) noexcept {
  const qx::PreservedFloatState preserved;
  return qx::first_param_lookback(request);
}

QX_API int32_t QX_CALL QXVROC(const CalcRequest* request) noexcept {
  const qx::PreservedFloatState preserved;
  return compare_with_earlier(
      request, [](const BarRecord& bar) { return bar.volume; },
      [](__m128 now, __m128 earlier, __m128& mask) {
        // ((V(i) - V(i - n)) * 100) / V(i) where V(i) > 0.
        mask = _mm_cmpgt_ps(now, _mm_setzero_ps());
        const __m128d hundred = _mm_set1_pd(100.0);
        const __m128d low = low_half(now), high = high_half(now);
        return to_singles(
            _mm_div_pd(_mm_mul_pd(_mm_sub_pd(low, low_half(earlier)), hundred),
                       low),
            _mm_div_pd(
                _mm_mul_pd(_mm_sub_pd(high, high_half(earlier)), hundred),
                high));
      });
}

QX_API int32_t QX_CALL QXVROC_CALC_PREV(const CalcRequest* request) noexcept {
  const qx::PreservedFloatState preserved;
  return qx::first_param_lookback(request);
}

}  // extern "C"
