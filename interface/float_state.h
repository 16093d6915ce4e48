// Every export leaves the caller's MXCSR exactly as it found it. The module
// changes no floating-point mode, but its arithmetic raises the inexact and
// invalid status flags, and those belong to the caller too. The x87 unit is
// not used: all arithmetic is SSE2, so its control and status words stay
// as they are.
#pragma once

#if defined(__i386__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace qx {

class PreservedFloatState {
 public:
#if defined(__i386__) || defined(__x86_64__)
  PreservedFloatState() noexcept : mxcsr_(_mm_getcsr()) {}
  ~PreservedFloatState() { _mm_setcsr(mxcsr_); }

 private:
  unsigned int mxcsr_;
#else
  PreservedFloatState() noexcept {}
#endif
 public:
  PreservedFloatState(const PreservedFloatState&) = delete;
  PreservedFloatState& operator=(const PreservedFloatState&) = delete;
};

}  // namespace qx
