// Windows formed afresh, several positions at a time. A routine whose every
// position sums its own window in a fixed order (sums that round at each
// addition, so that nothing can be carried from one position to the next)
// computes a block of adjacent positions together: the window offset runs
// in the outer loop and the positions of the block in the inner one, so
// that each position still receives its additions in its own order while
// one SSE2 instruction makes the same addition for several positions.
//
// The values that the windows add are first copied, for a chunk of
// positions and a tile of window offsets, into a contiguous array on the
// stack: slot t holds the value for position-space index k0 + t, and
// position p of the chunk at offset j reads slot p + s, where s is the
// tile's last offset minus j.
#pragma once

#include <algorithm>
#include <cstdint>

#if !defined(__SSE2__)
#error "the windowed routines need SSE2 (-msse2 on 32-bit x86)"
#endif
#include <emmintrin.h>

namespace qx {

// Positions computed together: four single-precision or two
// double-precision lanes to a register. Every lane of a block is computed,
// but only the lanes of real positions are stored.
inline constexpr int32_t kPositionBlock = 16;
inline constexpr int32_t kLaneQuads = kPositionBlock / 4;

// Positions whose values share one tile, a whole number of blocks.
inline constexpr int32_t kChunk = 256;

// Window offsets per tile: bounds the stack that a tile needs.
inline constexpr int32_t kWindowTile = 256;

// Slots of a tile: one per offset, plus one per further position.
inline constexpr int32_t kTileSlots = kWindowTile + kChunk - 1;

// Visits the positions first .. end - 1, whose windows take the offsets
// j_begin .. j_end - 1 (j_begin < j_end) in increasing order, a chunk of
// kChunk positions at a time:
//   kernel.start(c0, count, lanes) the chunk is positions c0 .. c0 +
//                                  count - 1, computed in `lanes` lanes (a
//                                  whole number of blocks);
//   kernel.fill(k0, valid, used)   per tile of offsets, slots 0 .. valid - 1
//                                  hold position-space index k0 + t, and
//                                  slots valid .. used - 1 harmless padding
//                                  (for the lanes past the last position);
//   kernel.add(span, b)            for the block at chunk position b, adds
//                                  slot b + p + s to lane p for s = span - 1
//                                  down to 0 (offsets in increasing order);
//   kernel.finish(c0, count)       stores positions c0 .. c0 + count - 1.
template <class Kernel>
void for_each_position_block(int32_t first, int32_t end, int32_t j_begin,
                             int32_t j_end, Kernel& kernel) {
  // Every step is taken as a difference from the end, so that no index
  // passes the largest 32-bit value.
  for (int32_t c0 = first, count; c0 < end; c0 += count) {
    count = std::min(kChunk, end - c0);
    const int32_t lanes =
        (count + kPositionBlock - 1) / kPositionBlock * kPositionBlock;
    kernel.start(c0, count, lanes);
    for (int32_t j0 = j_begin, span; j0 < j_end; j0 += span) {
      span = std::min(kWindowTile, j_end - j0);
      kernel.fill(c0 - (j0 + span - 1), span + count - 1, span + lanes - 1);
      for (int32_t b = 0; b < lanes; b += kPositionBlock) kernel.add(span, b);
    }
    kernel.finish(c0, count);
  }
}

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
#if defined(__i386__) || defined(__x86_64__)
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
// Each lane rounded to single precision and widened back exactly, as an
// assignment to a float and its next use do.
inline Lanes to_single(Lanes a) noexcept {
  return {_mm_cvtps_pd(_mm_cvtpd_ps(a.v))};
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
