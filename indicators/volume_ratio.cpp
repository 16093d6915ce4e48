// The volume-ratio engine that VR and VRXG share: volume on rising bars
// plus half the volume on unchanged bars, as a percentage of volume on
// falling bars plus the same half, over N bars; carried from position to
// position while the sums stay exact, formed afresh after that.
#include "indicators/volume_ratio.h"

#include <algorithm>
#include <cstring>

#include "indicators/bars.h"
#include "indicators/lanes.h"
#include "indicators/position_block.h"
#include "indicators/wide_lanes.h"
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
  Lanes up[2], down[2], same[2];

  template <class Bars>
  FourShares(const Bars& bars, int32_t k) noexcept {
    FloatLanes close, volume;
    load_closes_and_volumes(bars, k, close, volume);
    const FloatLanes before = shifted_in(bars.close()[k - 1], close);
    keep(less(before, close), volume, up);
    keep(greater(before, close), volume, down);
    keep(equal(before, close), volume, same);
  }

 private:
  static void keep(FloatLanes mask, FloatLanes volume, Lanes* to) noexcept {
    const FloatLanes kept = where(mask, volume);
    to[0] = low_pair(kept);
    to[1] = high_pair(kept);
  }
};

// The ratio in each lane from its three sums: 0.0 where D is 0.0, else
// ((U + E / 2) * 100) / (E / 2 + D), to be rounded once to single
// precision. E / 2 is formed as E * 0.5: the same real number rounded once,
// so the same bits for every E, and no division. Where two NaNs meet, x86
// keeps the first operand's: U comes first in the numerator's sum and E / 2
// in the denominator's, as in the straightforward reading.
inline Lanes ratios(Lanes up, Lanes down, Lanes same) noexcept {
  const Lanes half = same * lanes_of(0.5);
  const Lanes q = (add_keeping_first(up, half) * lanes_of(100.0)) /
                  add_keeping_first(half, down);
  return where_not(equal(down, lanes_zero()), q);
}

// The sums of four positions from the sum before them and the four changes:
// each lane's running sum, carry + d0, carry + d0 + d1, ..., grouped as the
// registers allow. Every grouping gives the same exact sums. `carry` becomes
// the last one. Starting from a sum that is not -0.0, no sum is -0.0.
inline void running_sums(const Lanes* in, const Lanes* out, double& carry,
                         Lanes* sums) noexcept {
  const Lanes low = in[0] - out[0], high = in[1] - out[1];
  const Lanes low_sums = low + shifted_up(low);
  const Lanes high_sums = (high + shifted_up(high)) + high_lane_twice(low_sums);
  const Lanes c = lanes_of(carry);
  sums[0] = c + low_sums;
  sums[1] = c + high_sums;
  carry = high_lane(sums[1]);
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
    int32_t t = 0;
    for (; valid - t >= 4; t += 4) {
      const FourShares s(bars, k0 + t);
      store_lanes(tile_up + t, s.up[0]);
      store_lanes(tile_up + t + 2, s.up[1]);
      store_lanes(tile_down + t, s.down[0]);
      store_lanes(tile_down + t + 2, s.down[1]);
      store_lanes(tile_same + t, s.same[0]);
      store_lanes(tile_same + t + 2, s.same[1]);
    }
    for (; t < valid; ++t) {
      const Shares s = shares(bars, k0 + t);
      tile_up[t] = s.up;
      tile_down[t] = s.down;
      tile_same[t] = s.same;
    }
    for (; t < used; ++t) tile_up[t] = tile_down[t] = tile_same[t] = 0.0;
  }
  // kPairs lane pairs at a time: 8 chains of additions in flight in the
  // 64-bit build's sixteen SSE registers, 4 in the 32-bit build's eight.
#if defined(__x86_64__)
  static constexpr int32_t kPairs = 8;
#else
  static constexpr int32_t kPairs = 4;
#endif
  static void add_lanes(double* sum, const double* tile, int32_t span) {
    for (int32_t half = 0; half < kPositionBlock; half += 2 * kPairs) {
      Lanes lane[kPairs];
      for (int32_t p = 0; p < kPairs; ++p)
        lane[p] = load_lanes(sum + half + 2 * p);
      for (int32_t s = span - 1; s >= 0; --s)
        for (int32_t p = 0; p < kPairs; ++p)
          lane[p] =
              add_keeping_first(lane[p], load_lanes(tile + half + 2 * p + s));
      for (int32_t p = 0; p < kPairs; ++p)
        store_lanes(sum + half + 2 * p, lane[p]);
    }
  }
#if defined(QX_WIDE_LANES)
  // The same, four lanes to a register: the three sums of a block together
  // in the 64-bit build (twelve chains of additions), one at a time in the
  // 32-bit build's eight registers.
#if defined(__x86_64__)
  static constexpr int32_t kWideSums = 3;
#else
  static constexpr int32_t kWideSums = 1;
#endif
  QX_WIDE_KERNEL static void add_wide(double* const* sum,
                                      const double* const* tile, int32_t span) {
    constexpr int32_t kQuads = kPositionBlock / 4;
    WideLanes lane[kWideSums][kQuads];
    for (int32_t c = 0; c < kWideSums; ++c)
      for (int32_t q = 0; q < kQuads; ++q)
        lane[c][q] = wide_load(sum[c] + 4 * q);
    for (int32_t s = span - 1; s >= 0; --s)
      for (int32_t c = 0; c < kWideSums; ++c)
        for (int32_t q = 0; q < kQuads; ++q)
          lane[c][q] = wide_add_keeping_first(lane[c][q],
                                              wide_load(tile[c] + 4 * q + s));
    for (int32_t c = 0; c < kWideSums; ++c)
      for (int32_t q = 0; q < kQuads; ++q)
        wide_store(sum[c] + 4 * q, lane[c][q]);
  }
#endif
  void add(int32_t span, int32_t b) {
#if defined(QX_WIDE_LANES)
    if (wide) {
      double* const sum[3] = {up + b, down + b, same + b};
      const double* const tile[3] = {tile_up + b, tile_down + b, tile_same + b};
      for (int32_t c = 0; c < 3; c += kWideSums)
        add_wide(sum + c, tile + c, span);
      return;
    }
#endif
    add_lanes(up + b, tile_up + b, span);
    add_lanes(down + b, tile_down + b, span);
    add_lanes(same + b, tile_same + b, span);
  }
  void finish(int32_t c0, int32_t count) {
    float ratio[kChunk];
    for (int32_t p = 0; p < count; p += 2)
      store_two_floats(ratio + p,
                       ratios(load_lanes(up + p), load_lanes(down + p),
                              load_lanes(same + p)));
    for (int32_t p = 0; p < count; ++p)
      copy_bits(&out[c0 - offset + p], &ratio[p]);
  }
};

}  // namespace

template <class Volumes>
bool ExactSums::admit(Volumes volumes, int32_t first, int32_t end) noexcept {
  int32_t k = first;
  for (; end - k >= 4; k += 4) take(load_four(volumes, k).v);
  if (k < end) {
    // The last one to three volumes, with +0.0 in the other lanes: a
    // multiple of every unit, of magnitude 0.
    float last[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int32_t t = 0; k + t < end; ++t) last[t] = volumes[k + t];
    take(_mm_loadu_ps(last));
  }
  int32_t units[4];
  double partial[4];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(units), lowest_unit_);
  _mm_storeu_pd(partial, sums_[0]);
  _mm_storeu_pd(partial + 2, sums_[1]);
  int32_t q = INT32_MAX;
  double total = 0.0;
  for (int lane = 0; lane < 4; ++lane) {
    q = std::min(q, units[lane]);
    total += partial[lane];
  }
  if (_mm_movemask_epi8(special_) != 0) return false;
  if (q == INT32_MAX) return true;  // no volume but zeros so far
  // 2^(q + 53), with q + 53 from -96 to 181: a normal double.
  const uint64_t bound_bits = static_cast<uint64_t>(q + 53 + 1023) << 52;
  double bound;
  std::memcpy(&bound, &bound_bits, sizeof bound);
  return total < bound;
}

void ExactSums::take(__m128 v) noexcept {
  const __m128i zero = _mm_setzero_si128();
  const __m128i exponent_mask = _mm_set1_epi32(0xFF);
  const __m128i b = _mm_castps_si128(v);
  const __m128i exponent = _mm_and_si128(_mm_srli_epi32(b, 23), exponent_mask);
  // An infinity or a NaN.
  special_ = _mm_or_si128(special_, _mm_cmpeq_epi32(exponent, exponent_mask));
  // The value is significand * 2^(e - 150), e the exponent field (1 for a
  // subnormal).
  const __m128i subnormal = _mm_cmpeq_epi32(exponent, zero);
  const __m128i significand =
      _mm_or_si128(_mm_and_si128(b, _mm_set1_epi32(0x7FFFFF)),
                   _mm_andnot_si128(subnormal, _mm_set1_epi32(0x800000)));
  // The lowest set bit, as a float (exact: at most 2^23), gives its
  // power of two in the exponent field.
  const __m128i lowest =
      _mm_and_si128(significand, _mm_sub_epi32(zero, significand));
  const __m128i lowest_power =
      _mm_srli_epi32(_mm_castps_si128(_mm_cvtepi32_ps(lowest)), 23);
  // (e or 1) - 150 + power, where power = field - 127.
  __m128i unit = _mm_add_epi32(_mm_sub_epi32(_mm_sub_epi32(exponent, subnormal),
                                             _mm_set1_epi32(150 + 127)),
                               lowest_power);
  // +0.0 and -0.0 are multiples of every unit.
  const __m128i is_zero = _mm_cmpeq_epi32(significand, zero);
  unit = _mm_or_si128(_mm_andnot_si128(is_zero, unit),
                      _mm_and_si128(is_zero, _mm_set1_epi32(INT32_MAX)));
  const __m128i below = _mm_cmplt_epi32(unit, lowest_unit_);
  lowest_unit_ = _mm_or_si128(_mm_and_si128(below, unit),
                              _mm_andnot_si128(below, lowest_unit_));
  // The magnitudes by clearing the sign bits.
  const FloatLanes magnitude = {
      _mm_and_ps(v, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)))};
  sums_[0] = _mm_add_pd(sums_[0], low_pair(magnitude).v);
  sums_[1] = _mm_add_pd(sums_[1], high_pair(magnitude).v);
}

// Carried sums while the volumes keep them exact: position i takes bar i
// in and bar i - n out, and every one of these additions and subtractions
// is exact. From the first chunk whose bars break the condition, afresh.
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
  // The sums in locals while they are carried: a vector store to the
  // result could otherwise be taken to change them.
  double up = up_, down = down_, same = same_;
  const auto store_one_ratio = [&up, &down, &same](float* to) {
    float pair[2];
    store_two_floats(pair,
                     ratios(lanes_of(up), lanes_of(down), lanes_of(same)));
    copy_bits(to, &pair[0]);
  };
  int32_t i = next_;
  if (i == n_) {
    if (!exact_.admit(bars_.volume(), 1, n_ + 1)) {
      carrying_ = false;
      return;
    }
    for (int32_t k = 1; k <= n_; ++k) {
      const Shares s = shares(bars_, k);
      up += s.up;
      down += s.down;
      same += s.same;
    }
    store_one_ratio(out + (n_ - first));
    i = n_ + 1;
  }
  while (i < end) {
    const int32_t chunk_end = i + std::min(kChunk, end - i);
    if (!exact_.admit(bars_.volume(), i, chunk_end)) {
      carrying_ = false;
      break;
    }
    for (; chunk_end - i >= 4; i += 4) {
      const FourShares in(bars_, i), gone(bars_, i - n_);
      Lanes u[2], d[2], e[2];
      running_sums(in.up, gone.up, up, u);
      running_sums(in.down, gone.down, down, d);
      running_sums(in.same, gone.same, same, e);
      store_four_floats(out + (i - first), ratios(u[0], d[0], e[0]),
                        ratios(u[1], d[1], e[1]));
    }
    for (; i < chunk_end; ++i) {
      const Shares in = shares(bars_, i), gone = shares(bars_, i - n_);
      up += in.up - gone.up;
      down += in.down - gone.down;
      same += in.same - gone.same;
      store_one_ratio(out + (i - first));
    }
  }
  next_ = i;
  up_ = up;
  down_ = down;
  same_ = same;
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
