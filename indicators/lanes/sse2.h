// The lanes of the SSE2 path, which every machine that runs the 32-bit
// module has: two doubles (Doubles2), four floats (Floats4) or four 32-bit
// integers (Int32s4) to a register. The wide path (indicators/lanes/avx2.h)
// has the operations listed below under the same names over twice the
// lanes, so that a kernel is written once over `Doubles` and `Floats` and
// compiled for each (indicators/window_kernels.h).
//
// Every operation is the IEEE 754 operation of the scalar code, lane by
// lane, rounded the same way, with no fused multiply-add; where two NaNs
// meet, x86 keeps the first operand's payload in packed and scalar
// instructions alike, so a lane keeps the payload that the scalar code
// gives as long as the operands keep their order.
//
// Common to every width W, and all that a kernel written over widths may
// use: W::kLanes, W::kRegisters (the vector registers that a kernel may
// plan for: sixteen in the 64-bit build, eight in the 32-bit one),
// W::zero(), W::of(x), W::load(p), store(p, a), held(a) and +; for doubles
// add_keeping_first, for floats * / difference at_least_zero. The rest
// serves code that runs on this path alone.
#pragma once

#include <cstdint>

#include "interface/calc_request.h"

#if !defined(__SSE2__)
#error "the fast paths need SSE2 (-msse2 on 32-bit x86)"
#endif
#include <emmintrin.h>

namespace qx {

#if defined(__x86_64__)
inline constexpr int32_t kVectorRegisters = 16;
#else
inline constexpr int32_t kVectorRegisters = 8;
#endif

// Two adjacent positions of double precision.
struct Doubles2 {
  static constexpr int32_t kLanes = 2;
  static constexpr int32_t kRegisters = kVectorRegisters;
  __m128d v;

  static Doubles2 zero() noexcept { return {_mm_setzero_pd()}; }
  static Doubles2 of(double x) noexcept { return {_mm_set1_pd(x)}; }
  static Doubles2 load(const double* p) noexcept { return {_mm_loadu_pd(p)}; }
};

inline void store(double* p, Doubles2 a) noexcept { _mm_storeu_pd(p, a.v); }
inline Doubles2 operator+(Doubles2 a, Doubles2 b) noexcept {
  return {_mm_add_pd(a.v, b.v)};
}
// a + b with a as the first operand, whatever the compiler would prefer:
// where both are NaNs, x86 returns the first one's payload, and the
// compiler otherwise treats the sum as commutative. WebAssembly keeps no
// NaN payload through arithmetic, so there the plain sum is as good.
inline Doubles2 add_keeping_first(Doubles2 a, Doubles2 b) noexcept {
#if defined(__x86_64__) || defined(__i386__)
  __asm__("addpd %1, %0" : "+x"(a.v) : "x"(b.v));
  return a;
#else
  return a + b;
#endif
}
inline Doubles2 operator-(Doubles2 a, Doubles2 b) noexcept {
  return {_mm_sub_pd(a.v, b.v)};
}
inline Doubles2 operator*(Doubles2 a, Doubles2 b) noexcept {
  return {_mm_mul_pd(a.v, b.v)};
}
inline Doubles2 operator/(Doubles2 a, Doubles2 b) noexcept {
  return {_mm_div_pd(a.v, b.v)};
}
// All ones in the lanes where the comparison holds (false for a NaN),
// zeros elsewhere.
inline Doubles2 equal(Doubles2 a, Doubles2 b) noexcept {
  return {_mm_cmpeq_pd(a.v, b.v)};
}
inline Doubles2 less(Doubles2 a, Doubles2 b) noexcept {
  return {_mm_cmplt_pd(a.v, b.v)};
}
// `value` where `mask` is set, +0.0 elsewhere; where_not the other way.
inline Doubles2 where(Doubles2 mask, Doubles2 value) noexcept {
  return {_mm_and_pd(mask.v, value.v)};
}
inline Doubles2 where_not(Doubles2 mask, Doubles2 value) noexcept {
  return {_mm_andnot_pd(mask.v, value.v)};
}

// Two floats widened exactly: adjacent ones, or a in lane 0 and b in 1.
inline Doubles2 load_two_floats(const float* p) noexcept {
  // Through the unaligned 64-bit load: p is only 4-byte aligned.
  return {_mm_cvtps_pd(
      _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))))};
}
inline Doubles2 lanes_from_floats(float a, float b) noexcept {
  return {_mm_cvtps_pd(_mm_unpacklo_ps(_mm_set_ss(a), _mm_set_ss(b)))};
}
// Two lanes rounded to single precision and stored as two adjacent floats.
inline void store_two_floats(float* p, Doubles2 a) noexcept {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p),
                   _mm_castps_si128(_mm_cvtpd_ps(a.v)));
}
// Four adjacent positions rounded to single precision and stored as four
// adjacent floats: the low pair of positions, then the high one.
inline void store_four_floats(float* p, Doubles2 low, Doubles2 high) noexcept {
  _mm_storeu_ps(p, _mm_movelh_ps(_mm_cvtpd_ps(low.v), _mm_cvtpd_ps(high.v)));
}
// Each lane rounded to single precision and widened back exactly, as an
// assignment to a float and its next use do.
inline Doubles2 to_single(Doubles2 a) noexcept {
  return {_mm_cvtps_pd(_mm_cvtpd_ps(a.v))};
}
// The lanes set where the mask's are, for the stores that skip positions:
// bit k for lane k.
inline int lane_bits(Doubles2 mask) noexcept { return _mm_movemask_pd(mask.v); }
// {0, a0}: the lanes moved up by one, +0.0 in lane 0.
inline Doubles2 shifted_up(Doubles2 a) noexcept {
  return {_mm_unpacklo_pd(_mm_setzero_pd(), a.v)};
}
// {a1, b0}.
inline Doubles2 high_then_low(Doubles2 a, Doubles2 b) noexcept {
  return {_mm_shuffle_pd(a.v, b.v, 1)};
}
// {a1, a1}.
inline Doubles2 high_lane_twice(Doubles2 a) noexcept {
  return {_mm_unpackhi_pd(a.v, a.v)};
}
inline double high_lane(Doubles2 a) noexcept {
  return _mm_cvtsd_f64(_mm_unpackhi_pd(a.v, a.v));
}
inline double low_lane(Doubles2 a) noexcept { return _mm_cvtsd_f64(a.v); }

// Four adjacent positions of single-precision sums. A float sum updated as
// T = (float)((double)T + (double)x), x a float, is exactly the
// single-precision sum T + x: the double sum of two floats rounded to float
// is the float sum rounded once, because double has more than twice float's
// precision plus two bits (double rounding is then innocuous, in every
// rounding direction); a sum in float's subnormal range is exact in both,
// and one beyond its range is the same infinity. The same holds for a
// difference, a quotient and a product of two floats. So such sums are
// formed with single-precision operations and give the bits of the
// double-precision reading.
struct Floats4 {
  static constexpr int32_t kLanes = 4;
  static constexpr int32_t kRegisters = kVectorRegisters;
  __m128 v;

  static Floats4 zero() noexcept { return {_mm_setzero_ps()}; }
  static Floats4 of(float x) noexcept { return {_mm_set1_ps(x)}; }
  static Floats4 load(const float* p) noexcept { return {_mm_loadu_ps(p)}; }
  // a in lane 0, then b, c, d.
  static Floats4 from(float a, float b, float c, float d) noexcept {
    return {_mm_setr_ps(a, b, c, d)};
  }
};

inline void store(float* p, Floats4 a) noexcept { _mm_storeu_ps(p, a.v); }
// a, held in a register: a value loaded once for several operations would
// otherwise be loaded again by each, as its memory operand.
inline Floats4 held(Floats4 a) noexcept {
#if defined(__x86_64__) || defined(__i386__)
  __asm__("" : "+x"(a.v));
#endif
  return a;
}
inline Floats4 operator+(Floats4 a, Floats4 b) noexcept {
  return {_mm_add_ps(a.v, b.v)};
}
inline Floats4 operator-(Floats4 a, Floats4 b) noexcept {
  return {_mm_sub_ps(a.v, b.v)};
}
inline Floats4 operator/(Floats4 a, Floats4 b) noexcept {
  return {_mm_div_ps(a.v, b.v)};
}
inline Floats4 operator*(Floats4 a, Floats4 b) noexcept {
  return {_mm_mul_ps(a.v, b.v)};
}
// a - b, for a and b that are not NaNs (the wide path forms it on the
// multiply units, where which NaN survives is another rule).
inline Floats4 difference(Floats4 a, Floats4 b) noexcept { return a - b; }
inline Floats4 greater(Floats4 a, Floats4 b) noexcept {
  return {_mm_cmpgt_ps(a.v, b.v)};
}
inline Floats4 less(Floats4 a, Floats4 b) noexcept {
  return {_mm_cmplt_ps(a.v, b.v)};
}
inline Floats4 equal(Floats4 a, Floats4 b) noexcept {
  return {_mm_cmpeq_ps(a.v, b.v)};
}
inline Floats4 less_or_equal(Floats4 a, Floats4 b) noexcept {
  return {_mm_cmple_ps(a.v, b.v)};
}
inline Floats4 greater_or_equal(Floats4 a, Floats4 b) noexcept {
  return {_mm_cmpge_ps(a.v, b.v)};
}
// The larger of a and +0.0, for a that is not a NaN.
inline Floats4 at_least_zero(Floats4 a) noexcept {
  return {_mm_max_ps(a.v, _mm_setzero_ps())};
}
inline Floats4 where(Floats4 mask, Floats4 value) noexcept {
  return {_mm_and_ps(mask.v, value.v)};
}
// Whether every lane of a mask is set.
inline bool all(Floats4 mask) noexcept {
  return _mm_movemask_ps(mask.v) == 0xF;
}

// The low and the high pair of four lanes, widened exactly (a signalling
// NaN arrives quiet, as in the scalar conversion).
inline Doubles2 low_pair(Floats4 a) noexcept { return {_mm_cvtps_pd(a.v)}; }
inline Doubles2 high_pair(Floats4 a) noexcept {
  return {_mm_cvtps_pd(_mm_movehl_ps(a.v, a.v))};
}
// Lane 0 from `first`, lanes 1 .. 3 from lanes 0 .. 2 of `rest`.
inline Floats4 shifted_in(float first, Floats4 rest) noexcept {
  const __m128 low = _mm_shuffle_ps(_mm_set_ss(first), rest.v,
                                    _MM_SHUFFLE(0, 0, 0, 0));  // f f r0 r0
  return {_mm_shuffle_ps(low, rest.v, _MM_SHUFFLE(2, 1, 2, 0))};
}
// The absolute values: the sign bits cleared.
inline Floats4 magnitudes(Floats4 a) noexcept {
  return {_mm_and_ps(a.v, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)))};
}
// Two fields of four adjacent records, each record's four fields in one
// load, then gathered: the first two (high, low) or the last two (close,
// volume).
template <bool kLastTwo>
inline void gather_two_fields(const BarRecord* bars, Floats4& first,
                              Floats4& second) noexcept {
  const __m128 r0 = _mm_loadu_ps(&bars[0].high);
  const __m128 r1 = _mm_loadu_ps(&bars[1].high);
  const __m128 r2 = _mm_loadu_ps(&bars[2].high);
  const __m128 r3 = _mm_loadu_ps(&bars[3].high);
  // f0 f1 s0 s1 and f2 f3 s2 s3
  const __m128 low_pairs =
      kLastTwo ? _mm_unpackhi_ps(r0, r1) : _mm_unpacklo_ps(r0, r1);
  const __m128 high_pairs =
      kLastTwo ? _mm_unpackhi_ps(r2, r3) : _mm_unpacklo_ps(r2, r3);
  first = {_mm_movelh_ps(low_pairs, high_pairs)};
  second = {_mm_movehl_ps(high_pairs, low_pairs)};
}
inline void gather_closes_and_volumes(const BarRecord* bars, Floats4& close,
                                      Floats4& volume) noexcept {
  gather_two_fields<true>(bars, close, volume);
}
inline void gather_highs_and_lows(const BarRecord* bars, Floats4& high,
                                  Floats4& low) noexcept {
  gather_two_fields<false>(bars, high, low);
}
// The smaller and the larger of each pair of lanes, for lanes that are not
// NaNs (where one is, the second operand).
inline Floats4 minimum(Floats4 a, Floats4 b) noexcept {
  return {_mm_min_ps(a.v, b.v)};
}
inline Floats4 maximum(Floats4 a, Floats4 b) noexcept {
  return {_mm_max_ps(a.v, b.v)};
}

// Four 32-bit integers, for the bits of four floats.
struct Int32s4 {
  static constexpr int32_t kLanes = 4;
  __m128i v;

  static Int32s4 zero() noexcept { return {_mm_setzero_si128()}; }
  static Int32s4 of(int32_t x) noexcept { return {_mm_set1_epi32(x)}; }
  static Int32s4 bits_of(Floats4 a) noexcept { return {_mm_castps_si128(a.v)}; }
};

inline void store(int32_t* p, Int32s4 a) noexcept {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), a.v);
}
inline Int32s4 operator+(Int32s4 a, Int32s4 b) noexcept {
  return {_mm_add_epi32(a.v, b.v)};
}
inline Int32s4 operator-(Int32s4 a, Int32s4 b) noexcept {
  return {_mm_sub_epi32(a.v, b.v)};
}
inline Int32s4 operator&(Int32s4 a, Int32s4 b) noexcept {
  return {_mm_and_si128(a.v, b.v)};
}
inline Int32s4 operator|(Int32s4 a, Int32s4 b) noexcept {
  return {_mm_or_si128(a.v, b.v)};
}
// Each lane shifted right by `bits`, zeros coming in.
template <int bits>
Int32s4 shifted_right(Int32s4 a) noexcept {
  return {_mm_srli_epi32(a.v, bits)};
}
inline Int32s4 equal(Int32s4 a, Int32s4 b) noexcept {
  return {_mm_cmpeq_epi32(a.v, b.v)};
}
inline Int32s4 less(Int32s4 a, Int32s4 b) noexcept {
  return {_mm_cmplt_epi32(a.v, b.v)};
}
inline Int32s4 where(Int32s4 mask, Int32s4 value) noexcept {
  return {_mm_and_si128(mask.v, value.v)};
}
inline Int32s4 where_not(Int32s4 mask, Int32s4 value) noexcept {
  return {_mm_andnot_si128(mask.v, value.v)};
}
// `yes` where `mask` is set, `no` elsewhere.
inline Int32s4 select(Int32s4 mask, Int32s4 yes, Int32s4 no) noexcept {
  return where(mask, yes) | where_not(mask, no);
}
// Each lane truncated to an integer: INT32_MIN for a NaN, an infinity and a
// value out of range.
inline Int32s4 truncated(Floats4 a) noexcept { return {_mm_cvttps_epi32(a.v)}; }
// Each lane converted to a float (exact up to 2^24).
inline Floats4 to_floats(Int32s4 a) noexcept { return {_mm_cvtepi32_ps(a.v)}; }
// Whether any bit of any lane is set.
inline bool any(Int32s4 a) noexcept { return _mm_movemask_epi8(a.v) != 0; }

// The largest whole number up to which every whole number is a float.
inline constexpr int32_t kFloatExactInteger = 1 << 24;

}  // namespace qx
