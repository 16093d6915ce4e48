// The volume-ratio series, shared by VR and VRXG so that the two can never
// drift apart. The fast path and its straightforward reading
// (qxref::vr in tests/reference/reference.cpp) give the same bits.
#pragma once

#include <cstdint>

#include "indicators/bars.h"
#include "indicators/lanes/sse2.h"
#include "indicators/position_block.h"

namespace qx {

// Writes the volume ratio of period n (n >= 1) into out[n] .. out[count - 1];
// out[0] .. out[n - 1] are neither read nor written. Bars is RecordBars or
// ColumnBars.
template <class Bars>
void volume_ratio_series(const Bars& bars, int32_t count, int32_t n,
                         float* out) noexcept;

// Whether sums of a set of volumes are exact whatever their order: every
// volume finite and a whole multiple of one power of two 2^q, and their
// magnitudes adding up to less than 2^(q + 53). Then every sum and
// difference of any of them is a multiple of 2^q below 2^(q + 53) in
// magnitude, which a double holds exactly; so a sum carried from one
// position to the next (a running sum over the bars so far, less the one
// n bars before) has exactly the bits of the sum formed afresh.
//
// The check takes the bars in as the positions reach them: the carried
// sums up to a position involve only the bars up to it, so the condition on
// those bars alone makes them exact. q is the lowest power of two of any
// volume's significand. The total of the magnitudes is exact as long as it
// stays below 2^(q + 53) (its partial sums, in any grouping, are multiples
// of 2^q below that bound), and once a partial sum reaches the bound,
// rounding keeps it at or above it: so the computed total is below the
// bound exactly when the true one is.
class ExactSums {
 public:
  // Takes in the volumes of bars first .. end - 1; false once the
  // condition fails for the bars taken in so far.
  template <class Volumes>
  bool admit(Volumes volumes, int32_t first, int32_t end) noexcept;
  // The same for `count` volumes already known to be whole numbers of
  // magnitude below kSmallWhole, with no look at them: each is taken to be
  // a multiple of 2^0 of magnitude kSmallWhole, which bounds what they add
  // to the total. Fewer than 2^31 of them add less than 2^53.
  bool admit_small_whole(int32_t count) noexcept;

  static constexpr float kSmallWhole = 4194304.0f;  // 2^22

 private:
  // Four volumes in integer lanes: the lowest unit of each lane and the
  // magnitudes in four partial sums. Always inlined: in the 32-bit build a
  // vector passed by value to a function that is called goes through the
  // stack.
  [[gnu::always_inline]] inline void take(Floats4 v) noexcept;
  bool holds() const noexcept;

  Int32s4 lowest_unit_ = Int32s4::of(INT32_MAX);
  Int32s4 special_ = Int32s4::zero();
  Doubles2 sums_[2] = {Doubles2::zero(), Doubles2::zero()};
  // What the volumes looked at add up to (their lowest unit 2^unit_), and
  // the bound of those admitted as small whole numbers.
  int32_t unit_ = INT32_MAX;
  double total_ = 0.0;
  double small_whole_total_ = 0.0;
  bool special_seen_ = false;
};

// The volume ratio of period n (n >= 1), position by position from n on, a
// stretch of positions at a time.
template <class Bars>
class VolumeRatios {
 public:
  // For the positions n .. count - 1 of the series.
  VolumeRatios(const Bars& bars, int32_t count, int32_t n) noexcept
      : bars_(bars), count_(count), n_(n), next_(n) {}
  // The ratios of the positions from the first not yet written up to
  // end - 1 (at most count) into out[0], out[1], ...
  void write(int32_t end, float* out) noexcept;

 private:
  void carry(int32_t end, float* out, int32_t first) noexcept;

  Bars bars_;
  int32_t count_;
  int32_t n_;
  int32_t next_;  // the first position not yet written
  bool carrying_ = true;
  int8_t wide_ = -1;  // the wide path: not yet asked, 0 no, 1 yes
  ExactSums exact_;
  // While carrying, for each of the three sums (up, down, unchanged), the
  // running sums P_k of the bars' shares up to bar k (P_0 = 0): the window
  // of position i is P_i - P_(i-n). The chains hold (P_(k-2), P_(k-1))
  // before the next bar k that enters a window and, for windows longer
  // than kChunk, that leaves one.
  Doubles2 entering_[3] = {Doubles2::zero(), Doubles2::zero(),
                           Doubles2::zero()};
  Doubles2 leaving_[3] = {Doubles2::zero(), Doubles2::zero(), Doubles2::zero()};
  // P of the bars i - n .. of the chunk at position i: those that leave its
  // windows from slot 0, those that enter them from slot min(n, kChunk).
  double prefix_[3][2 * kChunk];
};

extern template class VolumeRatios<RecordBars>;
extern template class VolumeRatios<ColumnBars>;

}  // namespace qx
