// The caller's floating-point settings: the x87 control word and MXCSR.
#pragma once

#include <cstdint>
#include <ostream>

namespace qxtest {

struct FpState {
  uint32_t x87_control;
  uint32_t mxcsr;
  bool operator==(const FpState&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const FpState& state) {
  return out << std::hex << "x87 control " << state.x87_control << ", MXCSR "
             << state.mxcsr << std::dec;
}

inline FpState read_fp_state() {
  FpState state{};
#if defined(__i386__) || defined(__x86_64__)
  uint16_t control;
  __asm__ volatile("fnstcw %0" : "=m"(control));
  state.x87_control = control;
  __asm__ volatile("stmxcsr %0" : "=m"(state.mxcsr));
#endif
  return state;
}

// Sets the x87 precision control: 24, 53 or 64 significant bits.
inline void set_x87_precision(int bits) {
#if defined(__i386__) || defined(__x86_64__)
  uint16_t control;
  __asm__ volatile("fnstcw %0" : "=m"(control));
  const uint16_t field = bits == 24 ? 0 : bits == 53 ? 2 : 3;
  control = static_cast<uint16_t>((control & ~0x0300u) |
                                  (static_cast<unsigned>(field) << 8));
  __asm__ volatile("fldcw %0" : : "m"(control));
#else
  (void)bits;
#endif
}

// Clears or raises all six exception status flags of MXCSR.
inline void set_mxcsr_status_flags(bool raised) {
#if defined(__i386__) || defined(__x86_64__)
  uint32_t mxcsr;
  __asm__ volatile("stmxcsr %0" : "=m"(mxcsr));
  mxcsr = raised ? (mxcsr | 0x3Fu) : (mxcsr & ~0x3Fu);
  __asm__ volatile("ldmxcsr %0" : : "m"(mxcsr));
#else
  (void)raised;
#endif
}

}  // namespace qxtest
