// The wide path of the fast paths: four doubles or eight floats to an AVX2
// register, with FMA, on the x86 processors that have both and whose
// operating system saves their registers. SSE2 (indicators/lanes.h) stays
// the baseline: a call whose windows need enough additions asks
// wide_lanes_available() (two CPUID queries and an XGETBV) and takes the
// wide path only when it answers true, so the module keeps no state and
// runs on every SSE2 machine. Every wide operation is the IEEE
// 754 operation of the scalar code lane by lane, as in Lanes; built with
// QX_SSE2_ONLY defined, or anywhere but x86, there is no wide path.
//
// Only the functions marked QX_WIDE_KERNEL use these instructions. The
// helpers below are always inlined into them; in the 32-bit build a kernel
// realigns its own stack frame, since a Windows caller aligns the stack to
// 4 bytes and a spilled 256-bit value needs 32.
#pragma once

#include <cstdint>

#if (defined(__x86_64__) || defined(__i386__)) && !defined(QX_SSE2_ONLY)
#define QX_WIDE_LANES 1
#endif

#if defined(QX_WIDE_LANES)
#include <cpuid.h>
#include <immintrin.h>

#define QX_WIDE_TARGET __attribute__((target("avx2,fma")))
#define QX_WIDE_INLINE QX_WIDE_TARGET __attribute__((always_inline)) inline
#if defined(__i386__)
#define QX_WIDE_KERNEL QX_WIDE_TARGET __attribute__((force_align_arg_pointer))
#else
#define QX_WIDE_KERNEL QX_WIDE_TARGET
#endif

namespace qx {

inline bool wide_lanes_available() noexcept {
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

// Four adjacent positions of double precision.
struct WideLanes {
  __m256d v;
};

QX_WIDE_INLINE WideLanes wide_load(const double* p) noexcept {
  return {_mm256_loadu_pd(p)};
}
QX_WIDE_INLINE void wide_store(double* p, WideLanes a) noexcept {
  _mm256_storeu_pd(p, a.v);
}
// a + b with a as the first operand, whatever the compiler would prefer
// (see add_keeping_first in indicators/lanes.h).
QX_WIDE_INLINE WideLanes wide_add_keeping_first(WideLanes a,
                                                WideLanes b) noexcept {
  // VEX-encoded: b may come straight from memory, aligned or not.
  __asm__("vaddpd %1, %0, %0" : "+x"(a.v) : "xm"(b.v));
  return a;
}

// Eight adjacent positions of single precision (see FloatLanes).
struct WideFloatLanes {
  __m256 v;
};

QX_WIDE_INLINE WideFloatLanes wide_float_load(const float* p) noexcept {
  return {_mm256_loadu_ps(p)};
}
QX_WIDE_INLINE void wide_float_store(float* p, WideFloatLanes a) noexcept {
  _mm256_storeu_ps(p, a.v);
}
QX_WIDE_INLINE WideFloatLanes operator+(WideFloatLanes a,
                                        WideFloatLanes b) noexcept {
  return {_mm256_add_ps(a.v, b.v)};
}
// a - b as the fused b * -1 + a: the product is exact, so the one rounding
// gives the bits of the difference, and it runs on the multiply units,
// leaving the adders to the sums. Only where neither is a NaN (which NaN a
// fused operation keeps is not the subtraction's rule).
QX_WIDE_INLINE WideFloatLanes
difference_on_multipliers(WideFloatLanes a, WideFloatLanes b) noexcept {
  return {_mm256_fmadd_ps(b.v, _mm256_set1_ps(-1.0f), a.v)};
}
// The larger of a and +0.0, for a that is not a NaN.
QX_WIDE_INLINE WideFloatLanes at_least_zero(WideFloatLanes a) noexcept {
  return {_mm256_max_ps(a.v, _mm256_setzero_ps())};
}

}  // namespace qx

#else

namespace qx {
inline bool wide_lanes_available() noexcept { return false; }
}  // namespace qx

#endif

namespace qx {

// Window additions (positions times offsets) from which a call asks for
// the wide path. Under a hypervisor every CPUID traps, and the two can cost
// several microseconds, about what the wide path saves on 2^16 additions:
// below twice that the SSE2 path is as fast as the question, and it gives
// the same bits.
inline constexpr int64_t kWideWork = int64_t{1} << 17;

inline bool wide_lanes_worthwhile(int64_t window_additions) noexcept {
  return window_additions >= kWideWork && wide_lanes_available();
}

}  // namespace qx
