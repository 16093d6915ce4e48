// VR: volume on rising bars plus half the volume on unchanged bars, as a
// percentage of volume on falling bars plus the same half, over N bars.
#include <algorithm>
#include <cstring>

#include "indicators/checks.h"
#include "indicators/position_block.h"
#include "indicators/volume_ratio.h"
#include "interface/exports.h"
#include "interface/float_state.h"
#include "interface/rules.h"

namespace qx {
namespace {

// Whether sums of a set of volumes are exact whatever their order: every
// volume finite and a whole multiple of one power of two 2^q, and their
// magnitudes adding up to less than 2^(q + 53). Then every sum and
// difference of any of them is a multiple of 2^q below 2^(q + 53) in
// magnitude, which a double holds exactly; so a sum carried from one
// position to the next (adding the bar that enters, taking off the one that
// leaves) has exactly the bits of the sum formed afresh.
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
  bool admit(const BarRecord* bars, int32_t first, int32_t end) noexcept {
    int32_t k = first;
    // Four volumes at a time in SSE2 integer lanes, the magnitudes added in
    // four partial sums.
    const __m128i zero = _mm_setzero_si128();
    const __m128i exponent_mask = _mm_set1_epi32(0xFF);
    __m128i lowest_unit = _mm_set1_epi32(INT32_MAX), special = zero;
    __m128d sums[2] = {_mm_setzero_pd(), _mm_setzero_pd()};
    for (; end - k >= 4; k += 4) {
      const __m128 v = _mm_setr_ps(bars[k].volume, bars[k + 1].volume,
                                   bars[k + 2].volume, bars[k + 3].volume);
      const __m128i b = _mm_castps_si128(v);
      const __m128i exponent =
          _mm_and_si128(_mm_srli_epi32(b, 23), exponent_mask);
      special = _mm_or_si128(special, _mm_cmpeq_epi32(exponent, exponent_mask));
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
      __m128i unit =
          _mm_add_epi32(_mm_sub_epi32(_mm_sub_epi32(exponent, subnormal),
                                      _mm_set1_epi32(150 + 127)),
                        lowest_power);
      const __m128i is_zero = _mm_cmpeq_epi32(significand, zero);
      unit = _mm_or_si128(_mm_andnot_si128(is_zero, unit),
                          _mm_and_si128(is_zero, _mm_set1_epi32(INT32_MAX)));
      const __m128i below = _mm_cmplt_epi32(unit, lowest_unit);
      lowest_unit = _mm_or_si128(_mm_and_si128(below, unit),
                                 _mm_andnot_si128(below, lowest_unit));
      const __m128 magnitude =
          _mm_and_ps(v, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
      sums[0] = _mm_add_pd(sums[0], _mm_cvtps_pd(magnitude));
      sums[1] = _mm_add_pd(sums[1],
                           _mm_cvtps_pd(_mm_movehl_ps(magnitude, magnitude)));
    }
    int32_t units[4];
    double partial[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(units), lowest_unit);
    _mm_storeu_pd(partial, sums[0]);
    _mm_storeu_pd(partial + 2, sums[1]);
    for (int lane = 0; lane < 4; ++lane) {
      q_ = std::min(q_, units[lane]);
      total_ += partial[lane];
    }
    finite_ &= _mm_movemask_epi8(special) == 0;
    for (; k < end; ++k) take(bars[k].volume);
    if (!finite_) return false;
    if (q_ == INT32_MAX) return true;  // no volume but zeros so far
    // 2^(q + 53), with q + 53 from -96 to 181: a normal double.
    const uint64_t bound_bits = static_cast<uint64_t>(q_ + 53 + 1023) << 52;
    double bound;
    std::memcpy(&bound, &bound_bits, sizeof bound);
    return total_ < bound;
  }

 private:
  // One volume, the same steps one lane at a time.
  void take(float volume) noexcept {
    uint32_t b;
    std::memcpy(&b, &volume, sizeof b);
    const uint32_t exponent = (b >> 23) & 0xFFu;
    finite_ &= exponent != 0xFFu;  // not an infinity or a NaN
    uint32_t significand = b & 0x7FFFFFu;
    if (exponent != 0) significand |= 0x800000u;
    // The value is significand * 2^(e - 150), e the exponent field (1 for
    // a subnormal); +0.0 and -0.0 are multiples of every unit.
    if (significand != 0)
      q_ = std::min(q_, (exponent == 0 ? 1 : static_cast<int32_t>(exponent)) -
                            150 + __builtin_ctz(significand));
    // The magnitude by clearing the sign bit (std::fabs would be an x87
    // instruction in the 32-bit build).
    const uint32_t magnitude_bits = b & 0x7FFFFFFFu;
    float magnitude;
    std::memcpy(&magnitude, &magnitude_bits, sizeof magnitude);
    total_ += magnitude;
  }

  int32_t q_ = INT32_MAX;
  double total_ = 0.0;
  bool finite_ = true;
};

// The classification of bar k by its close against the close before: its
// volume goes to exactly one of the three sums, or (a NaN close) to none.
// The others receive +0.0, which leaves a sum's bits as they are: a sum
// that starts at +0.0 is never -0.0 (x + y is -0.0 only when both are), and
// x + 0.0 is x for every other x, NaNs included.
struct Shares {
  double up, down, same;
};

inline Shares shares(const BarRecord* bars, int32_t k) noexcept {
  const float before = bars[k - 1].close;
  const float close = bars[k].close;
  const double volume = bars[k].volume;
  return {before < close ? volume : 0.0, before > close ? volume : 0.0,
          before == close ? volume : 0.0};
}

// The three sums of a chunk of positions, and the ratios stored from them.
struct Sums {
  double up[kChunk], down[kChunk], same[kChunk];
  float ratio[kChunk];

  // out[c0 .. c0 + count - 1]: 0.0 where the down-volume sum is 0.0, else
  // ((E / 2 + U) * 100) / (E / 2 + D) rounded once to single precision.
  void store(float* out, int32_t c0, int32_t count) noexcept {
    const Lanes half = lanes_of(2.0), hundred = lanes_of(100.0);
    for (int32_t p = 0; p < count; p += 2) {
      const Lanes u = load_lanes(up + p), d = load_lanes(down + p);
      const Lanes e = load_lanes(same + p);
      // Where two NaNs meet, x86 keeps the first operand's: U comes first
      // in the numerator's sum and E / 2 in the denominator's, the order
      // in which the compiler emits the position-by-position reading.
      const Lanes q = (add_keeping_first(u, e / half) * hundred) /
                      add_keeping_first(e / half, d);
      store_two_floats(ratio + p, where_not(equal(d, lanes_zero()), q));
    }
    for (int32_t p = 0; p < count; ++p) copy_bits(&out[c0 + p], &ratio[p]);
  }
};

// The shares of bars k .. k + 3, two lanes of double precision per sum.
// Branch-free: the three tests are made on four bars at once, and each
// volume is kept or replaced by +0.0 by a mask.
struct FourShares {
  __m128d up[2], down[2], same[2];

  FourShares(const BarRecord* bars, int32_t k) noexcept {
    // Each bar's high, low, close and volume in one load, then the closes
    // and the volumes of the four bars gathered.
    const __m128 r0 = _mm_loadu_ps(&bars[k].high);
    const __m128 r1 = _mm_loadu_ps(&bars[k + 1].high);
    const __m128 r2 = _mm_loadu_ps(&bars[k + 2].high);
    const __m128 r3 = _mm_loadu_ps(&bars[k + 3].high);
    const __m128 low_pairs = _mm_unpackhi_ps(r0, r1);   // c0 c1 v0 v1
    const __m128 high_pairs = _mm_unpackhi_ps(r2, r3);  // c2 c3 v2 v3
    const __m128 now = _mm_movelh_ps(low_pairs, high_pairs);
    // The closes before: bar k - 1's, then bars k .. k + 2's.
    const __m128 first = _mm_shuffle_ps(_mm_set_ss(bars[k - 1].close), now,
                                        _MM_SHUFFLE(0, 0, 0, 0));
    const __m128 before = _mm_shuffle_ps(first, now, _MM_SHUFFLE(2, 1, 2, 0));
    const __m128 v = _mm_movehl_ps(high_pairs, low_pairs);
    const __m128d low = _mm_cvtps_pd(v),
                  high = _mm_cvtps_pd(_mm_movehl_ps(v, v));
    keep(_mm_cmplt_ps(before, now), low, high, up);
    keep(_mm_cmpgt_ps(before, now), low, high, down);
    keep(_mm_cmpeq_ps(before, now), low, high, same);
  }

 private:
  static void keep(__m128 mask, __m128d low, __m128d high,
                   __m128d* to) noexcept {
    to[0] = _mm_and_pd(_mm_castps_pd(_mm_unpacklo_ps(mask, mask)), low);
    to[1] = _mm_and_pd(_mm_castps_pd(_mm_unpackhi_ps(mask, mask)), high);
  }
};

// The sums of four positions from the sum before them and the four changes:
// each lane's running sum, carry + d0, carry + d0 + d1, ..., grouped as the
// registers allow. Every grouping gives the same exact sums. `carry` becomes
// the last one. Starting from a sum that is not -0.0, no sum is -0.0.
inline void running_sums(const __m128d* in, const __m128d* out, double& carry,
                         __m128d* sums) noexcept {
  const __m128d low = _mm_sub_pd(in[0], out[0]);
  const __m128d high = _mm_sub_pd(in[1], out[1]);
  const __m128d zero = _mm_setzero_pd();
  const __m128d low_sums = _mm_add_pd(low, _mm_unpacklo_pd(zero, low));
  __m128d high_sums = _mm_add_pd(high, _mm_unpacklo_pd(zero, high));
  high_sums = _mm_add_pd(high_sums, _mm_unpackhi_pd(low_sums, low_sums));
  const __m128d c = _mm_set1_pd(carry);
  sums[0] = _mm_add_pd(c, low_sums);
  sums[1] = _mm_add_pd(c, high_sums);
  carry = _mm_cvtsd_f64(_mm_unpackhi_pd(sums[1], sums[1]));
}

// The ratio of two positions from their exact sums: 0.0 where D is 0.0,
// else ((U + E / 2) * 100) / (E / 2 + D) rounded once to single precision.
inline __m128 two_ratios(__m128d u, __m128d d, __m128d e) noexcept {
  const __m128d half = _mm_mul_pd(e, _mm_set1_pd(0.5));
  const __m128d q = _mm_div_pd(
      _mm_mul_pd(_mm_add_pd(u, half), _mm_set1_pd(100.0)), _mm_add_pd(half, d));
  return _mm_cvtpd_ps(_mm_andnot_pd(_mm_cmpeq_pd(d, _mm_setzero_pd()), q));
}

inline float one_ratio(double up, double down, double same) noexcept {
  return down == 0.0 ? 0.0f
                     : static_cast<float>((same / 2.0 + up) * 100.0 /
                                          (same / 2.0 + down));
}

// The ratios of positions from n on with sums carried from one position to
// the next, while the volumes keep them exact; position i takes bar i in
// and bar i - n out, and every one of these additions and subtractions is
// exact. Stops before the first chunk whose bars break the condition and
// returns the first position not computed.
int32_t carried_ratios(const BarRecord* bars, int32_t count, int32_t n,
                       float* out) noexcept {
  ExactSums exact;
  if (!exact.admit(bars, 1, n + 1)) return n;
  double up = 0.0, down = 0.0, same = 0.0;
  for (int32_t k = 1; k <= n; ++k) {
    const Shares s = shares(bars, k);
    up += s.up;
    down += s.down;
    same += s.same;
  }
  out[n] = one_ratio(up, down, same);
  for (int32_t i = n + 1; i < count;) {
    const int32_t end = i + std::min(kChunk, count - i);
    if (!exact.admit(bars, i, end)) return i;
    for (; end - i >= 4; i += 4) {
      const FourShares in(bars, i), gone(bars, i - n);
      __m128d u[2], d[2], e[2];
      running_sums(in.up, gone.up, up, u);
      running_sums(in.down, gone.down, down, d);
      running_sums(in.same, gone.same, same, e);
      _mm_storeu_ps(out + i, _mm_movelh_ps(two_ratios(u[0], d[0], e[0]),
                                           two_ratios(u[1], d[1], e[1])));
    }
    for (; i < end; ++i) {
      const Shares in = shares(bars, i), gone = shares(bars, i - n);
      up += in.up - gone.up;
      down += in.down - gone.down;
      same += in.same - gone.same;
      out[i] = one_ratio(up, down, same);
    }
  }
  return count;
}

// The windows formed afresh, newest bar first, a block of positions at a
// time (see for_each_position_block): each lane adds its own bars in its
// own order, +0.0 for the bars that do not belong to its sum.
struct AfreshKernel {
  const BarRecord* bars;
  float* out;
  Sums sums;
  double up[kTileSlots], down[kTileSlots], same[kTileSlots];

  void start(int32_t, int32_t, int32_t lanes) {
    for (int32_t p = 0; p < lanes; ++p)
      sums.up[p] = sums.down[p] = sums.same[p] = 0.0;
  }
  void fill(int32_t k0, int32_t valid, int32_t used) {
    for (int32_t t = 0; t < valid; ++t) {
      const Shares s = shares(bars, k0 + t);
      up[t] = s.up;
      down[t] = s.down;
      same[t] = s.same;
    }
    for (int32_t t = valid; t < used; ++t) up[t] = down[t] = same[t] = 0.0;
  }
  // kPairs lane pairs at a time for each of kSums sums: 8 chains of
  // additions in flight in the 64-bit build's sixteen SSE registers, 4 in
  // the 32-bit build's eight.
  template <int32_t kSums, int32_t kPairs>
  static void add_lanes(double* const* sum, const double* const* tile,
                        int32_t span) {
    for (int32_t half = 0; half < kPositionBlock; half += 2 * kPairs) {
      Lanes lane[kSums][kPairs];
      for (int32_t c = 0; c < kSums; ++c)
        for (int32_t p = 0; p < kPairs; ++p)
          lane[c][p] = load_lanes(sum[c] + half + 2 * p);
      for (int32_t s = span - 1; s >= 0; --s)
        for (int32_t c = 0; c < kSums; ++c)
          for (int32_t p = 0; p < kPairs; ++p)
            lane[c][p] = add_keeping_first(
                lane[c][p], load_lanes(tile[c] + half + 2 * p + s));
      for (int32_t c = 0; c < kSums; ++c)
        for (int32_t p = 0; p < kPairs; ++p)
          store_lanes(sum[c] + half + 2 * p, lane[c][p]);
    }
  }
  void add(int32_t span, int32_t b) {
    double* const sum[3] = {sums.up + b, sums.down + b, sums.same + b};
    const double* const tile[3] = {up + b, down + b, same + b};
#if defined(__x86_64__)
    for (int32_t c = 0; c < 3; ++c) add_lanes<1, 8>(sum + c, tile + c, span);
#else
    for (int32_t c = 0; c < 3; ++c) add_lanes<1, 4>(sum + c, tile + c, span);
#endif
  }
  void finish(int32_t c0, int32_t count) { sums.store(out, c0, count); }
};

}  // namespace

void volume_ratio_series(const BarRecord* bars, int32_t count, int32_t n,
                         float* out) noexcept {
  if (count <= n) return;
  const int32_t rest = carried_ratios(bars, count, n, out);
  if (rest < count) {
    AfreshKernel kernel{bars, out, {}, {}, {}, {}};
    for_each_position_block(rest, count, 0, n, kernel);
  }
}

}  // namespace qx

extern "C" {

QX_API int32_t QX_CALL QXVR(const CalcRequest* request) noexcept {
  const qx::PreservedFloatState preserved;
  int32_t n = 0;
  if (!qx::check_volume_ratio(request, n).accepted()) return qx::kRefused;
  const CalcRequest& r = *request;

  qx::volume_ratio_series(r.bars, r.barCount, n, r.result);
  return 1;
}

QX_API int32_t QX_CALL QXVR_CALC_PREV(const CalcRequest* request) noexcept {
  const qx::PreservedFloatState preserved;
  return qx::first_param_lookback(request);
}

}  // extern "C"
