// The lanes of the wide path: four doubles (Doubles4) or eight floats
// (Floats8) to an AVX2 register, with FMA, on the x86 processors that have
// both and whose operating system saves their registers. The operations
// are those of the SSE2 path (indicators/lanes/sse2.h) under the same
// names. SSE2 stays the baseline: a call takes the wide path only when
// wide_lanes_available() answers true, so the module keeps no state of its
// own and runs on every SSE2 machine. Built with QX_SSE2_ONLY defined, or
// anywhere but x86, there is no wide path.
//
// Only code between QX_WIDE_BEGIN and QX_WIDE_END (see
// indicators/window_kernels.h) is compiled for these instructions. In the
// 32-bit build every function assumes a 4-byte aligned stack (a Windows
// caller's) and realigns its own frame when it spills a 256-bit value.
#pragma once

#include <cstdint>

#if (defined(__x86_64__) || defined(__i386__)) && !defined(QX_SSE2_ONLY)
#define QX_WIDE_LANES 1
#endif

#if defined(QX_WIDE_LANES)
#include <immintrin.h>

// clang-format off
#if defined(__clang__)
#define QX_WIDE_BEGIN _Pragma("clang attribute push(__attribute__((target(\"avx2,fma\"))), apply_to = function)")
#define QX_WIDE_END _Pragma("clang attribute pop")
#else
#define QX_WIDE_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx2,fma\")")
#define QX_WIDE_END _Pragma("GCC pop_options")
#endif
// clang-format on

namespace qx {

// What the compiler's runtime library learnt from the processor when the
// module was loaded (it asks CPUID once, and reports AVX2 and FMA only
// where XGETBV shows that the operating system saves their registers): a
// read of memory that it never writes again. Asking the processor itself
// at each call would trap to the hypervisor on a virtual machine, at a
// cost of microseconds, more than many calls take.
inline bool wide_lanes_available() noexcept {
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

}  // namespace qx

QX_WIDE_BEGIN

namespace qx {

// Four adjacent positions of double precision.
struct Doubles4 {
  static constexpr int32_t kLanes = 4;
#if defined(__x86_64__)
  static constexpr int32_t kRegisters = 16;
#else
  static constexpr int32_t kRegisters = 8;
#endif
  __m256d v;

  static Doubles4 zero() noexcept { return {_mm256_setzero_pd()}; }
  static Doubles4 of(double x) noexcept { return {_mm256_set1_pd(x)}; }
  static Doubles4 load(const double* p) noexcept {
    return {_mm256_loadu_pd(p)};
  }
};

inline void store(double* p, Doubles4 a) noexcept { _mm256_storeu_pd(p, a.v); }
inline Doubles4 operator+(Doubles4 a, Doubles4 b) noexcept {
  return {_mm256_add_pd(a.v, b.v)};
}
// a + b with a as the first operand (see the SSE2 path's).
inline Doubles4 add_keeping_first(Doubles4 a, Doubles4 b) noexcept {
  // VEX-encoded: b may come straight from memory, aligned or not.
  __asm__("vaddpd %1, %0, %0" : "+x"(a.v) : "xm"(b.v));
  return a;
}

inline Doubles4 operator-(Doubles4 a, Doubles4 b) noexcept {
  return {_mm256_sub_pd(a.v, b.v)};
}
inline Doubles4 operator*(Doubles4 a, Doubles4 b) noexcept {
  return {_mm256_mul_pd(a.v, b.v)};
}
inline Doubles4 operator/(Doubles4 a, Doubles4 b) noexcept {
  return {_mm256_div_pd(a.v, b.v)};
}
// All ones in the lanes where a < b (false for a NaN), zeros elsewhere.
inline Doubles4 less(Doubles4 a, Doubles4 b) noexcept {
  return {_mm256_cmp_pd(a.v, b.v, _CMP_LT_OQ)};
}
// Bit k for lane k of the mask.
inline int lane_bits(Doubles4 mask) noexcept {
  return _mm256_movemask_pd(mask.v);
}
// Four floats widened exactly: adjacent ones, or a to d in lanes 0 to 3.
inline Doubles4 load_four_floats(const float* p) noexcept {
  return {_mm256_cvtps_pd(_mm_loadu_ps(p))};
}
inline Doubles4 lanes_from_floats(float a, float b, float c, float d) noexcept {
  return {_mm256_cvtps_pd(_mm_setr_ps(a, b, c, d))};
}
// Four lanes rounded to single precision and stored as four adjacent
// floats.
inline void store_four_floats(float* p, Doubles4 a) noexcept {
  _mm_storeu_ps(p, _mm256_cvtpd_ps(a.v));
}
// Each lane rounded to single precision and widened back exactly.
inline Doubles4 to_single(Doubles4 a) noexcept {
  return {_mm256_cvtps_pd(_mm256_cvtpd_ps(a.v))};
}

// Eight adjacent positions of single precision (see Floats4).
struct Floats8 {
  static constexpr int32_t kLanes = 8;
  static constexpr int32_t kRegisters = Doubles4::kRegisters;
  __m256 v;

  static Floats8 zero() noexcept { return {_mm256_setzero_ps()}; }
  static Floats8 of(float x) noexcept { return {_mm256_set1_ps(x)}; }
  static Floats8 load(const float* p) noexcept { return {_mm256_loadu_ps(p)}; }
};

inline void store(float* p, Floats8 a) noexcept { _mm256_storeu_ps(p, a.v); }
inline Floats8 held(Floats8 a) noexcept {
  __asm__("" : "+x"(a.v));
  return a;
}
inline Floats8 operator+(Floats8 a, Floats8 b) noexcept {
  return {_mm256_add_ps(a.v, b.v)};
}
inline Floats8 operator/(Floats8 a, Floats8 b) noexcept {
  return {_mm256_div_ps(a.v, b.v)};
}
inline Floats8 operator*(Floats8 a, Floats8 b) noexcept {
  return {_mm256_mul_ps(a.v, b.v)};
}
// a - b as the fused b * -1 + a: the product is exact, so the one rounding
// gives the bits of the difference, and it runs on the multiply units,
// leaving the adders to the sums. Only where neither is a NaN (which NaN a
// fused operation keeps is not the subtraction's rule).
inline Floats8 difference(Floats8 a, Floats8 b) noexcept {
  return {_mm256_fmadd_ps(b.v, _mm256_set1_ps(-1.0f), a.v)};
}
// The larger of a and +0.0, for a that is not a NaN. The bits of a
// non-negative float order as signed integers, and those of every negative
// one (-0.0 among them) lie below zero: the integer maximum gives the same
// bits as the floating one, on units that leave the adders free.
inline Floats8 at_least_zero(Floats8 a) noexcept {
  return {_mm256_castsi256_ps(
      _mm256_max_epi32(_mm256_castps_si256(a.v), _mm256_setzero_si256()))};
}

}  // namespace qx

QX_WIDE_END

#else

namespace qx {
inline bool wide_lanes_available() noexcept { return false; }
}  // namespace qx

#endif

namespace qx {

// Window additions (positions times offsets) from which a call takes the
// wide path: below, a call lasts about a microsecond on either path, and
// the wide units of some processors run slowly for their first
// microseconds of use.
inline constexpr int64_t kWideWork = int64_t{1} << 12;

inline bool wide_lanes_worthwhile(int64_t window_additions) noexcept {
  return window_additions >= kWideWork && wide_lanes_available();
}

// The same for windows of single values that each position sums alone
// (VOLXG's windows, VRXG's averages): four of their additions make one
// SSE2 addition, where each position and offset of VR's and DMKI's windows
// takes one and a half or more, so they ask for four times the work.
inline bool wide_lanes_worthwhile_for_floats(int64_t float_additions) noexcept {
  return wide_lanes_worthwhile(float_additions / 4);
}

}  // namespace qx
