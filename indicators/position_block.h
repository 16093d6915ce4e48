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
//                                  whole number of the kernel's blocks);
//   kernel.fill(k0, valid, used)   per tile of offsets, slots 0 .. valid - 1
//                                  hold position-space index k0 + t, and
//                                  slots valid .. used - 1 harmless padding
//                                  (for the lanes past the last position);
//   kernel.add(span, b)            for the block (Kernel::kBlock positions)
//                                  at chunk position b, adds
//                                  slot b + p + s to lane p for s = span - 1
//                                  down to 0 (offsets in increasing order);
//   kernel.finish(c0, count)       stores positions c0 .. c0 + count - 1.
template <class Kernel>
void for_each_position_block(int32_t first, int32_t end, int32_t j_begin,
                             int32_t j_end, Kernel& kernel) {
  // Positions of a block: the kernel's own (Kernel::kBlock), a divisor of
  // the chunk.
  constexpr int32_t block = Kernel::kBlock;
  static_assert(kChunk % block == 0);
  // Every step is taken as a difference from the end, so that no index
  // passes the largest 32-bit value.
  for (int32_t c0 = first, count; c0 < end; c0 += count) {
    count = std::min(kChunk, end - c0);
    const int32_t lanes = (count + block - 1) / block * block;
    kernel.start(c0, count, lanes);
    for (int32_t j0 = j_begin, span; j0 < j_end; j0 += span) {
      span = std::min(kWindowTile, j_end - j0);
      kernel.fill(c0 - (j0 + span - 1), span + count - 1, span + lanes - 1);
      for (int32_t b = 0; b < lanes; b += block) kernel.add(span, b);
    }
    kernel.finish(c0, count);
  }
}

}  // namespace qx
