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
// compiler otherwise treats the sum as commutative.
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
// One field of two adjacent bars, widened exactly.
inline Lanes load_two_fields(const BarRecord* bars,
                             float BarRecord::*field) noexcept {
  return {_mm_cvtps_pd(_mm_unpacklo_ps(_mm_load_ss(&(bars[0].*field)),
                                       _mm_load_ss(&(bars[1].*field))))};
}
// The lanes set where the mask's are, for the stores that skip positions:
// bit k for lane k.
inline int lane_bits(Lanes mask) noexcept { return _mm_movemask_pd(mask.v); }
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

// All ones in the lanes where a > b (false for a NaN), zeros elsewhere.
inline FloatLanes greater(FloatLanes a, FloatLanes b) noexcept {
  return {_mm_cmpgt_ps(a.v, b.v)};
}
// `value` where `mask` is set, +0.0 elsewhere.
inline FloatLanes where(FloatLanes mask, FloatLanes value) noexcept {
  return {_mm_and_ps(mask.v, value.v)};
}

// The largest whole number up to which every whole number is a float.
inline constexpr int32_t kFloatExactInteger = 1 << 24;

}  // namespace qx
