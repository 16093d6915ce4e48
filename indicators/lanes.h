// Named lane helpers for the fast paths: two adjacent positions of double
// precision or four of single precision in one SSE2 register. Every
// operation is the IEEE 754 operation of the scalar code, lane by lane,
// rounded the same way, with no fused multiply-add; where two NaNs meet, x86
// keeps the first operand's payload in packed and scalar instructions alike,
// so a lane keeps the payload that the scalar code gives as long as the
// operands keep their order.
#pragma once

#include <cstdint>

#include "interface/calc_request.h"

#if !defined(__SSE2__)
#error "the fast paths need SSE2 (-msse2 on 32-bit x86)"
#endif
#include <emmintrin.h>

namespace qx {

// Two adjacent positions in one SSE2 register: every operation below is
// the IEEE 754 double-precision operation of the scalar code, lane by lane,
// rounded the same way, with no fused multiply-add and nothing wider than
// SSE2 (which every machine that runs the 32-bit module has).
struct Lanes {
  __m128d v;
};

inline Lanes lanes_zero() noexcept { return {_mm_setzero_pd()}; }
inline Lanes lanes_of(double x) noexcept { return {_mm_set1_pd(x)}; }
inline Lanes load_lanes(const double* p) noexcept { return {_mm_loadu_pd(p)}; }
inline void store_lanes(double* p, Lanes a) noexcept { _mm_storeu_pd(p, a.v); }
inline Lanes operator+(Lanes a, Lanes b) noexcept {
  return {_mm_add_pd(a.v, b.v)};
}
// a + b with a as the first operand, whatever the compiler would prefer:
// where both are NaNs, x86 returns the first one's payload, and the
// compiler otherwise treats the sum as commutative. WebAssembly keeps no
// NaN payload through arithmetic, so there the plain sum is as good.
inline Lanes add_keeping_first(Lanes a, Lanes b) noexcept {
#if defined(__x86_64__) || defined(__i386__)
  __asm__("addpd %1, %0" : "+x"(a.v) : "x"(b.v));
  return a;
#else
  return a + b;
#endif
}
inline Lanes operator-(Lanes a, Lanes b) noexcept {
  return {_mm_sub_pd(a.v, b.v)};
}
inline Lanes operator*(Lanes a, Lanes b) noexcept {
  return {_mm_mul_pd(a.v, b.v)};
}
inline Lanes operator/(Lanes a, Lanes b) noexcept {
  return {_mm_div_pd(a.v, b.v)};
}
// All ones in the lanes where a == b (false for a NaN), zeros elsewhere.
inline Lanes equal(Lanes a, Lanes b) noexcept {
  return {_mm_cmpeq_pd(a.v, b.v)};
}
// +0.0 where `mask` is set, `value` elsewhere.
inline Lanes where_not(Lanes mask, Lanes value) noexcept {
  return {_mm_andnot_pd(mask.v, value.v)};
}
// All ones in the lanes where a < b (false for a NaN), zeros elsewhere.
inline Lanes less(Lanes a, Lanes b) noexcept {
  return {_mm_cmplt_pd(a.v, b.v)};
}
// `value` where `mask` is set, +0.0 elsewhere.
inline Lanes where(Lanes mask, Lanes value) noexcept {
  return {_mm_and_pd(mask.v, value.v)};
}
// Two adjacent floats widened exactly, and two lanes rounded to single
// precision and stored as two adjacent floats.
inline Lanes load_two_floats(const float* p) noexcept {
  // Through the unaligned 64-bit load: p is only 4-byte aligned.
  return {_mm_cvtps_pd(
      _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))))};
}
inline void store_two_floats(float* p, Lanes a) noexcept {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p),
                   _mm_castps_si128(_mm_cvtpd_ps(a.v)));
}
// Two floats widened exactly, a in lane 0.
inline Lanes lanes_from_floats(float a, float b) noexcept {
  return {_mm_cvtps_pd(_mm_unpacklo_ps(_mm_set_ss(a), _mm_set_ss(b)))};
}
// The lanes set where the mask's are, for the stores that skip positions:
// bit k for lane k.
inline int lane_bits(Lanes mask) noexcept { return _mm_movemask_pd(mask.v); }
// {0, a0}: the lanes moved up by one, +0.0 in lane 0.
inline Lanes shifted_up(Lanes a) noexcept {
  return {_mm_unpacklo_pd(_mm_setzero_pd(), a.v)};
}
// {a1, a1}.
inline Lanes high_lane_twice(Lanes a) noexcept {
  return {_mm_unpackhi_pd(a.v, a.v)};
}
inline double high_lane(Lanes a) noexcept {
  return _mm_cvtsd_f64(_mm_unpackhi_pd(a.v, a.v));
}
inline double low_lane(Lanes a) noexcept { return _mm_cvtsd_f64(a.v); }
// Each lane rounded to single precision and widened back exactly, as an
// assignment to a float and its next use do.
inline Lanes to_single(Lanes a) noexcept {
  return {_mm_cvtps_pd(_mm_cvtpd_ps(a.v))};
}

// Four adjacent positions rounded to single precision and stored as four
// adjacent floats: the low pair of positions, then the high one.
inline void store_four_floats(float* p, Lanes low, Lanes high) noexcept {
  _mm_storeu_ps(p, _mm_movelh_ps(_mm_cvtpd_ps(low.v), _mm_cvtpd_ps(high.v)));
}

// Four adjacent positions of single-precision sums. A float sum updated as
// T = (float)((double)T + (double)x), x a float, is exactly the
// single-precision sum T + x: the double sum of two floats rounded to float
// is the float sum rounded once, because double has more than twice float's
// precision plus two bits (double rounding is then innocuous, in every
// rounding direction); a sum in float's subnormal range is exact in both,
// and one beyond its range is the same infinity. So such sums are formed
// with single-precision additions, four lanes at a time, and give the bits
// of the double-precision reading.
struct FloatLanes {
  __m128 v;
};

inline FloatLanes float_lanes_zero() noexcept { return {_mm_setzero_ps()}; }
inline FloatLanes load_float_lanes(const float* p) noexcept {
  return {_mm_loadu_ps(p)};
}
inline void store_float_lanes(float* p, FloatLanes a) noexcept {
  _mm_storeu_ps(p, a.v);
}
inline FloatLanes float_lanes_of(float x) noexcept { return {_mm_set1_ps(x)}; }
inline FloatLanes operator+(FloatLanes a, FloatLanes b) noexcept {
  return {_mm_add_ps(a.v, b.v)};
}
inline FloatLanes operator-(FloatLanes a, FloatLanes b) noexcept {
  return {_mm_sub_ps(a.v, b.v)};
}
// The same holds for a difference, a quotient and a product of two floats.
inline FloatLanes operator/(FloatLanes a, FloatLanes b) noexcept {
  return {_mm_div_ps(a.v, b.v)};
}
inline FloatLanes operator*(FloatLanes a, FloatLanes b) noexcept {
  return {_mm_mul_ps(a.v, b.v)};
}

// All ones in the lanes where the comparison holds (false for a NaN),
// zeros elsewhere.
inline FloatLanes greater(FloatLanes a, FloatLanes b) noexcept {
  return {_mm_cmpgt_ps(a.v, b.v)};
}
inline FloatLanes less(FloatLanes a, FloatLanes b) noexcept {
  return {_mm_cmplt_ps(a.v, b.v)};
}
inline FloatLanes equal(FloatLanes a, FloatLanes b) noexcept {
  return {_mm_cmpeq_ps(a.v, b.v)};
}
// The larger of a and +0.0, for a that is not a NaN.
inline FloatLanes at_least_zero(FloatLanes a) noexcept {
  return {_mm_max_ps(a.v, _mm_setzero_ps())};
}
// `value` where `mask` is set, +0.0 elsewhere.
inline FloatLanes where(FloatLanes mask, FloatLanes value) noexcept {
  return {_mm_and_ps(mask.v, value.v)};
}

// The low and the high pair of four lanes, widened exactly (a signalling
// NaN arrives quiet, as in the scalar conversion).
inline Lanes low_pair(FloatLanes a) noexcept { return {_mm_cvtps_pd(a.v)}; }
inline Lanes high_pair(FloatLanes a) noexcept {
  return {_mm_cvtps_pd(_mm_movehl_ps(a.v, a.v))};
}

// Four floats, a in lane 0.
inline FloatLanes float_lanes_from(float a, float b, float c,
                                   float d) noexcept {
  return {_mm_setr_ps(a, b, c, d)};
}
// The closes and the volumes of four adjacent records: each record's four
// fields in one load, then gathered.
inline void gather_closes_and_volumes(const BarRecord* bars, FloatLanes& close,
                                      FloatLanes& volume) noexcept {
  const __m128 r0 = _mm_loadu_ps(&bars[0].high);
  const __m128 r1 = _mm_loadu_ps(&bars[1].high);
  const __m128 r2 = _mm_loadu_ps(&bars[2].high);
  const __m128 r3 = _mm_loadu_ps(&bars[3].high);
  const __m128 low_pairs = _mm_unpackhi_ps(r0, r1);   // c0 c1 v0 v1
  const __m128 high_pairs = _mm_unpackhi_ps(r2, r3);  // c2 c3 v2 v3
  close = {_mm_movelh_ps(low_pairs, high_pairs)};
  volume = {_mm_movehl_ps(high_pairs, low_pairs)};
}
// Lane 0 from `first`, lanes 1 .. 3 from lanes 0 .. 2 of `rest`.
inline FloatLanes shifted_in(float first, FloatLanes rest) noexcept {
  const __m128 low = _mm_shuffle_ps(_mm_set_ss(first), rest.v,
                                    _MM_SHUFFLE(0, 0, 0, 0));  // f f r0 r0
  return {_mm_shuffle_ps(low, rest.v, _MM_SHUFFLE(2, 1, 2, 0))};
}

// The largest whole number up to which every whole number is a float.
inline constexpr int32_t kFloatExactInteger = 1 << 24;

}  // namespace qx
