// qx::bit_cast, the value with the same bits as another of the same size:
// std::bit_cast where the standard library has it, the compiler's own
// built-in (which std::bit_cast is) where it does not yet, as in
// Emscripten's library. Never a float through a register that could quiet
// a signalling NaN: the bits move as an integer.
#pragma once

#include <version>

#if defined(__cpp_lib_bit_cast)
#include <bit>
namespace qx {
using std::bit_cast;
}  // namespace qx
#else
namespace qx {
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
  static_assert(sizeof(To) == sizeof(From));
  return __builtin_bit_cast(To, from);
}
}  // namespace qx
#endif
