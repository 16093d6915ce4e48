// The lanes of the wide path: four doubles (Doubles4) or eight floats
// (Floats8) to an AVX2 register, with FMA, on the x86 processors that have
// both and whose operating system saves their registers. The operations
// are those of the SSE2 path (indicators/lanes/sse2.h) under the same
// names. SSE2 stays the baseline: a call takes the wide path only when
// wide_lanes_available() answers true, so the module runs on every SSE2
// machine. Built with QX_SSE2_ONLY defined, or anywhere but x86, there is
// no wide path.
//
// Only code between QX_WIDE_BEGIN and QX_WIDE_END (see
// indicators/window_kernels.h) is compiled for these instructions. In the
// 32-bit build every function assumes a 4-byte aligned stack (a Windows
// caller's) and realigns its own frame when it spills a 256-bit value.
#pragma once

#include <atomic>
#include <cstdint>

#if (defined(__x86_64__) || defined(__i386__)) && !defined(QX_SSE2_ONLY)
#define QX_WIDE_LANES 1
#endif

#if defined(QX_WIDE_LANES)
#include <cpuid.h>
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

// Two CPUID queries and an XGETBV.
inline bool processor_has_wide_lanes() noexcept {
  unsigned a, b, c, d;
  // Leaf 1 exists on every x86 processor with SSE2. A processor that has
  // XSAVE (which OSXSAVE implies) enumerates it in leaf 0xD, so leaf 7 lies
  // within its range; no query of the largest leaf is needed.
  __cpuid(1, a, b, c, d);
  const unsigned osxsave = 1u << 27, avx = 1u << 28, fma = 1u << 12;
  if ((c & (osxsave | avx | fma)) != (osxsave | avx | fma)) return false;
  // The operating system saves the SSE and AVX registers (XCR0 bits 1, 2).
  unsigned xcr0_low, xcr0_high;
  __asm__("xgetbv" : "=a"(xcr0_low), "=d"(xcr0_high) : "c"(0));
  if ((xcr0_low & 6u) != 6u) return false;
  __cpuid_count(7, 0, a, b, c, d);
  return (b & (1u << 5)) != 0;  // AVX2
}

// The processor's answer, asked once a process. Under a hypervisor every
// CPUID traps (here about 8 us for the two, the time MTM takes over 13,000
// bars), which asked on every call would cost the short calls more than
// the wide path saves them. The answer is a constant of the processor and
// the operating system, kept in one byte that starts at "not asked": a
// function-local static initialised by the language would need its guard
// from the C++ runtime, which QxFunc.dll, loaded without the C runtime,
// cannot link. Threads that race to the first call each ask and store the
// same answer, atomically; nothing else is ever stored, and no result
// depends on the path taken (both give the same bits), only its time.
inline bool wide_lanes_available() noexcept {
  enum : unsigned char { kNotAsked, kNo, kYes };
  static std::atomic<unsigned char> answer{kNotAsked};
  unsigned char known = answer.load(std::memory_order_relaxed);
  if (known == kNotAsked) {
    known = processor_has_wide_lanes() ? kYes : kNo;
    answer.store(known, std::memory_order_relaxed);
  }
  return known == kYes;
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
// The larger of a and +0.0, for a that is not a NaN.
inline Floats8 at_least_zero(Floats8 a) noexcept {
  return {_mm256_max_ps(a.v, _mm256_setzero_ps())};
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
// wide path. With the processor's answer kept, asking costs a load; below
// this a call takes well under a microsecond on either path, and both give
// the same bits.
inline constexpr int64_t kWideWork = int64_t{1} << 10;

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
