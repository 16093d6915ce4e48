// The volume-ratio engine that VR and VRXG share: volume on rising bars
// plus half the volume on unchanged bars, as a percentage of volume on
// falling bars plus the same half, over N bars; carried from position to
// position while the sums stay exact, formed afresh after that.
#include "indicators/volume_ratio.h"

#include <algorithm>
#include <cstring>

#include "indicators/bars.h"
#include "indicators/lanes/avx2.h"
#include "indicators/lanes/sse2.h"
#include "indicators/position_block.h"
#include "indicators/window_kernels.h"
#include "interface/bit_cast.h"
#include "interface/rules.h"

namespace qx {
namespace {

// The classification of bar k by its close against the close before: its
// volume goes to exactly one of the three sums, or (a NaN close) to none.
// The others receive +0.0, which leaves a sum's bits as they are: a sum
// that starts at +0.0 is never -0.0 (x + y is -0.0 only when both are), and
// x + 0.0 is x for every other x, NaNs included.
struct Shares {
  double up, down, same;
};

template <class Bars>
Shares shares(const Bars& bars, int32_t k) noexcept {
  const float before = bars.close()[k - 1];
  const float close = bars.close()[k];
  const double volume = bars.volume()[k];
  return {before < close ? volume : 0.0, before > close ? volume : 0.0,
          before == close ? volume : 0.0};
}

// The same for bars k .. k + 3, branch-free: two pairs of lanes per sum.
struct FourShares {
  Doubles2 up[2], down[2], same[2];
  Floats4 volume;

  template <class Bars>
  FourShares(const Bars& bars, int32_t k) noexcept {
    Floats4 close;
    load_closes_and_volumes(bars, k, close, volume);
    const Floats4 before = shifted_in(bars.close()[k - 1], close);
    keep(less(before, close), volume, up);
    keep(greater(before, close), volume, down);
    keep(equal(before, close), volume, same);
  }

 private:
  static void keep(Floats4 mask, Floats4 volume, Doubles2* to) noexcept {
    const Floats4 kept = where(mask, volume);
    to[0] = low_pair(kept);
    to[1] = high_pair(kept);
  }
};

// Whether volumes are small whole numbers: whole, from 0 to below
// ExactSums::kSmallWhole. A volume's truncation to an integer gives it back
// exactly when it is whole (a NaN, an infinity and a magnitude from 2^31 on
// give INT32_MIN, whose sign bit is out of range), and a whole number from
// 0 to below 2^22 has no bit set from 2^22 up.
class SmallWhole {
 public:
  void take(Floats4 volume) noexcept {
    const Int32s4 whole = truncated(volume);
    exact_ = where(exact_, equal(to_floats(whole), volume));
    bits_ = bits_ | whole;
  }
  bool holds() const noexcept {
    static_assert(ExactSums::kSmallWhole == 4194304.0f);
    return all(exact_) && !any(bits_ & Int32s4::of(-4194304));
  }

 private:
  Floats4 exact_ = equal(Floats4::zero(), Floats4::zero());
  Int32s4 bits_ = Int32s4::zero();
};

// The shares of bars k0 .. k0 + count - 1 (k0 >= 1) into up[t], down[t],
// same[t] for t = 0 .. count - 1. Returns whether their volumes are small
// whole numbers.
template <class Bars>
SmallWhole store_shares(const Bars& bars, int32_t k0, int32_t count, double* up,
                        double* down, double* same) noexcept {
  SmallWhole whole;
  int32_t t = 0;
  for (; count - t >= 4; t += 4) {
    const FourShares s(bars, k0 + t);
    whole.take(s.volume);
    store(up + t, s.up[0]);
    store(up + t + 2, s.up[1]);
    store(down + t, s.down[0]);
    store(down + t + 2, s.down[1]);
    store(same + t, s.same[0]);
    store(same + t + 2, s.same[1]);
  }
  if (t < count) {
    float last[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int32_t r = 0; t + r < count; ++r) last[r] = bars.volume()[k0 + t + r];
    whole.take(Floats4::load(last));
  }
  for (; t < count; ++t) {
    const Shares s = shares(bars, k0 + t);
    up[t] = s.up;
    down[t] = s.down;
    same[t] = s.same;
  }
  return whole;
}

// A chain of running sums P_k of the shares of one kind: (P_(k-2), P_(k-1))
// before bar k, and s_(k-1) in the high lane of `before`. Two adjacent sums
// at a time from the pair two bars before: (P_k, P_(k+1)) = (P_(k-2),
// P_(k-1)) + (s_(k-1) + s_k, s_k + s_(k+1)), one addition in the chain for
// two bars. The sums are exact, so any grouping gives their bits.
struct RunningSums {
  Doubles2 last, before;

  explicit RunningSums(Doubles2 pair) noexcept
      : last(pair), before(pair - shifted_up(pair)) {}
  // Shares s_k .. s_(k+3) at p[0] .. p[3] replaced by P_k .. P_(k+3).
  void four(double* p) noexcept {
    const Doubles2 low = Doubles2::load(p), high = Doubles2::load(p + 2);
    const Doubles2 first = last + (low + high_then_low(before, low));
    last = first + (high + high_then_low(low, high));
    before = high;
    store(p, first);
    store(p + 2, last);
  }
  // The same for one share.
  void one(double* p) noexcept {
    const double share = *p;
    *p = high_lane(last) + share;
    last = high_then_low(last, Doubles2::of(*p));
    before = Doubles2::of(share);
  }
};

// The shares of `count` bars at p[c][0], ... replaced by their running
// sums, continuing the chains (left where they end).
inline void run_sums(Doubles2* chain, double* const* p,
                     int32_t count) noexcept {
  RunningSums sums[3] = {RunningSums(chain[0]), RunningSums(chain[1]),
                         RunningSums(chain[2])};
  int32_t t = 0;
  for (; count - t >= 4; t += 4)
    for (int c = 0; c < 3; ++c) sums[c].four(p[c] + t);
  for (; t < count; ++t)
    for (int c = 0; c < 3; ++c) sums[c].one(p[c] + t);
  for (int c = 0; c < 3; ++c) chain[c] = sums[c].last;
}

// The ratio in each lane from its three sums: 0.0 where D is 0.0, else
// ((U + E / 2) * 100) / (E / 2 + D), to be rounded once to single
// precision. E / 2 is formed as E * 0.5: the same real number rounded once,
// so the same bits for every E, and no division. Where two NaNs meet, x86
// keeps the first operand's: U comes first in the numerator's sum and E / 2
// in the denominator's, as in the straightforward reading.
inline Doubles2 ratios(Doubles2 up, Doubles2 down, Doubles2 same) noexcept {
  const Doubles2 half = same * Doubles2::of(0.5);
  const Doubles2 q = (add_keeping_first(up, half) * Doubles2::of(100.0)) /
                     add_keeping_first(half, down);
  return where_not(equal(down, Doubles2::zero()), q);
}

// The windows formed afresh, newest bar first, a block of positions at a
// time (see for_each_position_block): each lane adds its own bars in its
// own order, +0.0 for the bars that do not belong to its sum. Position i
// is stored at out[i - offset].
template <class Bars>
struct AfreshKernel {
  static constexpr int32_t kBlock = kPositionBlock;
  Bars bars;
  float* out;
  int32_t offset;
  bool wide;
  double up[kChunk], down[kChunk], same[kChunk];
  double tile_up[kTileSlots], tile_down[kTileSlots], tile_same[kTileSlots];

  void start(int32_t, int32_t, int32_t lanes) {
    for (int32_t p = 0; p < lanes; ++p) up[p] = down[p] = same[p] = 0.0;
  }
  void fill(int32_t k0, int32_t valid, int32_t used) {
    store_shares(bars, k0, valid, tile_up, tile_down, tile_same);
    for (int32_t t = valid; t < used; ++t)
      tile_up[t] = tile_down[t] = tile_same[t] = 0.0;
  }
  void add(int32_t span, int32_t b) {
    double* const sum[3] = {up + b, down + b, same + b};
    const double* const tile[3] = {tile_up + b, tile_down + b, tile_same + b};
#if defined(QX_WIDE_LANES)
    if (wide) return avx2_path::add_three_windows(sum, tile, span);
#endif
    sse2_path::add_three_windows(sum, tile, span);
  }
  void finish(int32_t c0, int32_t count) {
    float ratio[kChunk];
    for (int32_t p = 0; p < count; p += 2)
      store_two_floats(ratio + p,
                       ratios(Doubles2::load(up + p), Doubles2::load(down + p),
                              Doubles2::load(same + p)));
    for (int32_t p = 0; p < count; ++p)
      copy_bits(&out[c0 - offset + p], &ratio[p]);
  }
};

}  // namespace

inline void ExactSums::take(Floats4 v) noexcept {
  const Int32s4 zero = Int32s4::zero();
  const Int32s4 exponent_mask = Int32s4::of(0xFF);
  const Int32s4 b = Int32s4::bits_of(v);
  const Int32s4 exponent = shifted_right<23>(b) & exponent_mask;
  // An infinity or a NaN.
  special_ = special_ | equal(exponent, exponent_mask);
  // The value is significand * 2^(e - 150), e the exponent field (1 for a
  // subnormal).
  const Int32s4 subnormal = equal(exponent, zero);
  const Int32s4 significand =
      (b & Int32s4::of(0x7FFFFF)) | where_not(subnormal, Int32s4::of(0x800000));
  // The lowest set bit, as a float (exact: at most 2^23), gives its
  // power of two in the exponent field.
  const Int32s4 lowest = significand & (zero - significand);
  const Int32s4 lowest_power =
      shifted_right<23>(Int32s4::bits_of(to_floats(lowest)));
  // (e or 1) - 150 + power, where power = field - 127. A subnormal's mask
  // is -1, so subtracting it adds the 1.
  Int32s4 unit =
      ((exponent - subnormal) - Int32s4::of(150 + 127)) + lowest_power;
  // +0.0 and -0.0 are multiples of every unit.
  unit = select(equal(significand, zero), Int32s4::of(INT32_MAX), unit);
  lowest_unit_ = select(less(unit, lowest_unit_), unit, lowest_unit_);
  // The magnitudes by clearing the sign bits.
  const Floats4 magnitude = magnitudes(v);
  sums_[0] = sums_[0] + low_pair(magnitude);
  sums_[1] = sums_[1] + high_pair(magnitude);
}

template <class Volumes>
bool ExactSums::admit(Volumes volumes, int32_t first, int32_t end) noexcept {
  int32_t k = first;
  for (; end - k >= 4; k += 4) take(load_four(volumes, k));
  if (k < end) {
    // The last one to three volumes, with +0.0 in the other lanes: a
    // multiple of every unit, of magnitude 0.
    float last[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int32_t t = 0; k + t < end; ++t) last[t] = volumes[k + t];
    take(Floats4::load(last));
  }
  int32_t units[4];
  double partial[4];
  store(units, lowest_unit_);
  store(partial, sums_[0]);
  store(partial + 2, sums_[1]);
  unit_ = INT32_MAX;
  total_ = 0.0;
  for (int lane = 0; lane < 4; ++lane) {
    unit_ = std::min(unit_, units[lane]);
    total_ += partial[lane];
  }
  special_seen_ = any(special_);
  return holds();
}

bool ExactSums::admit_small_whole(int32_t count) noexcept {
  small_whole_total_ += static_cast<double>(count) * kSmallWhole;
  return holds();
}

bool ExactSums::holds() const noexcept {
  if (special_seen_) return false;
  // Small whole numbers are multiples of 2^0, and so of every 2^q below it.
  const int32_t q = small_whole_total_ > 0.0 ? std::min(unit_, 0) : unit_;
  if (q == INT32_MAX) return true;  // no volume but zeros so far
  // 2^(q + 53), with q + 53 from -96 to 181: a normal double. Both totals
  // are multiples of 2^q, so their sum is below the bound exactly when the
  // true one is (see above).
  const uint64_t bound_bits = static_cast<uint64_t>(q + 53 + 1023) << 52;
  return total_ + small_whole_total_ < qx::bit_cast<double>(bound_bits);
}

// Carried sums while the volumes keep them exact: running sums from bar 1
// on, each window the difference of two of them n bars apart, and every
// one of these additions and subtractions exact. From the first chunk
// whose bars break the condition, afresh.
template <class Bars>
void VolumeRatios<Bars>::write(int32_t end, float* out) noexcept {
  const int32_t first = next_;
  if (carrying_) carry(end, out, first);
  if (next_ < end) {
    // Asked once a call, and only when the windows left to form afresh
    // need enough additions.
    if (wide_ < 0)
      wide_ = wide_lanes_worthwhile((int64_t{count_} - next_) * n_) ? 1 : 0;
    AfreshKernel<Bars> kernel{bars_, out, first, wide_ == 1, {},
                              {},    {},  {},    {},         {}};
    for_each_position_block(next_, end, 0, n_, kernel);
    next_ = end;
  }
}

template <class Bars>
void VolumeRatios<Bars>::carry(int32_t end, float* out,
                               int32_t first) noexcept {
  // Windows of up to kChunk bars find the running sums of the bars that
  // leave them in the same array as those of the bars that enter them, and
  // keep the last n for the next chunk; longer ones run a second chain
  // over the bars that leave.
  const bool keeping = n_ <= kChunk;
  const int32_t entering = keeping ? n_ : kChunk;
  double* const leave[3] = {prefix_[0], prefix_[1], prefix_[2]};
  double* const enter[3] = {prefix_[0] + entering, prefix_[1] + entering,
                            prefix_[2] + entering};
  int32_t i = next_;
  if (i == n_) {
    // P_0 and the bars 1 .. n - 1 before the first window is whole.
    for (double* p : leave) p[0] = 0.0;
    bool whole = true;
    for (int32_t k = 1, piece; k < n_; k += piece) {
      piece = std::min(kChunk, n_ - k);
      double* const to[3] = {leave[0] + k, leave[1] + k, leave[2] + k};
      double* const* const p = keeping ? to : enter;
      whole &= store_shares(bars_, k, piece, p[0], p[1], p[2]).holds();
      run_sums(entering_, p, piece);
    }
    if (!(whole ? exact_.admit_small_whole(n_ - 1)
                : exact_.admit(bars_.volume(), 1, n_))) {
      carrying_ = false;
      return;
    }
  }
  while (i < end) {
    const int32_t count = std::min(kChunk, end - i);
    if (!keeping) {
      const int32_t t = i == n_ ? 1 : 0;  // bar 0 holds no share
      double* const to[3] = {leave[0] + t, leave[1] + t, leave[2] + t};
      store_shares(bars_, i - n_ + t, count - t, to[0], to[1], to[2]);
      run_sums(leaving_, to, count - t);
    }
    // Whether every volume taken in is a small whole number: then the
    // condition is settled without a closer look.
    const bool exact =
        store_shares(bars_, i, count, enter[0], enter[1], enter[2]).holds()
            ? exact_.admit_small_whole(count)
            : exact_.admit(bars_.volume(), i, i + count);
    if (!exact) {
      carrying_ = false;
      break;
    }
    // The running sums of the bars that enter, then the windows: with
    // windows of fewer than four bars, some of those that leave are among
    // the four that have just entered.
    RunningSums sums[3] = {RunningSums(entering_[0]), RunningSums(entering_[1]),
                           RunningSums(entering_[2])};
    int32_t p = 0;
    for (; count - p >= 4; p += 4) {
      Doubles2 window[3][2];
      for (int c = 0; c < 3; ++c) {
        sums[c].four(enter[c] + p);
        for (int h = 0; h < 2; ++h)
          window[c][h] = Doubles2::load(enter[c] + p + 2 * h) -
                         Doubles2::load(leave[c] + p + 2 * h);
      }
      store_four_floats(out + (i + p - first),
                        ratios(window[0][0], window[1][0], window[2][0]),
                        ratios(window[0][1], window[1][1], window[2][1]));
    }
    for (; p < count; ++p) {
      Doubles2 window[3];
      for (int c = 0; c < 3; ++c) {
        sums[c].one(enter[c] + p);
        window[c] = Doubles2::of(enter[c][p] - leave[c][p]);
      }
      float pair[2];
      store_two_floats(pair, ratios(window[0], window[1], window[2]));
      copy_bits(out + (i + p - first), &pair[0]);
    }
    for (int c = 0; c < 3; ++c) entering_[c] = sums[c].last;
    i += count;
    if (keeping)
      for (double* s : leave)
        std::memmove(s, s + count, sizeof(double) * static_cast<size_t>(n_));
  }
  next_ = i;
}

template <class Bars>
void volume_ratio_series(const Bars& bars, int32_t count, int32_t n,
                         float* out) noexcept {
  if (count <= n) return;
  VolumeRatios<Bars>(bars, count, n).write(count, out + n);
}

template class VolumeRatios<RecordBars>;
template class VolumeRatios<ColumnBars>;
template void volume_ratio_series(const RecordBars&, int32_t, int32_t,
                                  float*) noexcept;
template void volume_ratio_series(const ColumnBars&, int32_t, int32_t,
                                  float*) noexcept;

}  // namespace qx
