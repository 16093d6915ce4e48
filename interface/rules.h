// Rules shared by every export: the whole-number conversion, the presence
// rule, the two look-back rules, the return values and the bit-exact copy.
#pragma once

#include <cstdint>
#include <cstring>

#include "calc_request.h"
#include "verdict.h"

namespace qx {

inline constexpr int32_t kRefused = -1;

// Truncation toward zero of a single-precision value to a 32-bit signed
// integer. A NaN, or a value whose truncation lies outside the 32-bit range,
// gives INT32_MIN on every build: what the x86 truncating conversion gives,
// without the undefined behaviour of converting such a value in C++.
inline int32_t whole(float x) noexcept {
  // Written so that a NaN fails the range test.
  if (!(x >= -2147483648.0f && x < 2147483648.0f)) return INT32_MIN;
  return static_cast<int32_t>(x);
}

// 32-bit two's-complement sum and difference: they wrap instead of
// overflowing.
inline int32_t wrapping_add(int32_t a, int32_t b) noexcept {
  return static_cast<int32_t>(static_cast<uint32_t>(a) +
                              static_cast<uint32_t>(b));
}
inline int32_t wrapping_sub(int32_t a, int32_t b) noexcept {
  return static_cast<int32_t>(static_cast<uint32_t>(a) -
                              static_cast<uint32_t>(b));
}

// Parameter slot 1..4 of the request.
inline const float* param(const CalcRequest& request, int slot) noexcept {
  switch (slot) {
    case 1:
      return request.param1;
    case 2:
      return request.param2;
    case 3:
      return request.param3;
    default:
      return request.param4;
  }
}

// The presence rule for a routine taking the first `taken` parameters: all
// of them present and, for fewer than four, the next slot null. Later slots
// are not looked at.
inline Verdict presence(const CalcRequest& request, int taken) noexcept {
  for (int slot = 1; slot <= taken; ++slot)
    if (param(request, slot) == nullptr) return refuse(Reason::kMissing, slot);
  if (taken < 4 && param(request, taken + 1) != nullptr)
    return refuse(Reason::kUnexpected, taken + 1);
  return kAccept;
}
inline bool params_present(const CalcRequest& request, int taken) noexcept {
  return presence(request, taken).accepted();
}

inline bool is_series(const CalcRequest& request) noexcept {
  return request.param1Start >= 0;
}

// Look-back rule of the queries whose answer comes from the period in
// param1: 0 unless param1 is present and a number parameter.
inline int32_t first_param_lookback(const CalcRequest* request) noexcept {
  if (request == nullptr || request->param1 == nullptr || is_series(*request))
    return 0;
  return wrapping_sub(whole(request->param1[0]), 1);
}

// Look-back rule of the queries whose answer comes from param2.
inline int32_t second_param_lookback(const CalcRequest* request) noexcept {
  if (request == nullptr || request->param2 == nullptr) return 0;
  return wrapping_sub(whole(request->param2[0]), 1);
}

// a + b with a as the first operand, whatever order the compiler would
// prefer: where both are NaNs, x86 returns the first one's payload, and a
// compiler otherwise treats the sum as commutative, so that two builds
// could keep different NaNs.
inline double add_keeping_first(double a, double b) noexcept {
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
  __asm__("addsd %1, %0" : "+x"(a) : "x"(b));
  return a;
#else
  return a + b;
#endif
}

// Stores a float exactly as it came, bit for bit: a signalling NaN stays
// signalling and a NaN payload arrives unchanged, whatever unit moves it.
inline void copy_bits(float* destination, const float* source) noexcept {
  std::memcpy(destination, source, sizeof(float));
}

// Number of bars as a count that is never negative.
inline int32_t bar_count(const CalcRequest& request) noexcept {
  return request.barCount > 0 ? request.barCount : 0;
}

}  // namespace qx
