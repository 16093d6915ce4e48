// How many positions the windowed routines compute together: the window
// offset runs in the outer loop and these positions in the inner one, so
// that each position keeps its own order of additions while the compiler
// computes several positions with one instruction.
#pragma once

#include <cstdint>

namespace qx {

inline constexpr int32_t kPositionBlock = 8;

}  // namespace qx
