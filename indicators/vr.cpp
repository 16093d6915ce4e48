// VR: volume on rising bars plus half the volume on unchanged bars, as a
// percentage of volume on falling bars plus the same half, over N bars.
#include <algorithm>
#include <cstring>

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
    double even = 0.0, odd = 0.0;  // two chains of additions, not one
    for (int32_t k = first; k < end; ++k) {
      uint32_t b;
      std::memcpy(&b, &bars[k].volume, sizeof b);
      const uint32_t exponent = (b >> 23) & 0xFFu;
      finite_ &= exponent != 0xFFu;  // not an infinity or a NaN
      uint32_t significand = b & 0x7FFFFFu;
      if (exponent != 0) significand |= 0x800000u;
      // The value is significand * 2^(e - 150), e the exponent field (1
      // for a subnormal); +0.0 and -0.0 are multiples of every unit.
      const int32_t unit =
          significand == 0
              ? INT32_MAX
              : (exponent == 0 ? 1 : static_cast<int32_t>(exponent)) - 150 +
                    __builtin_ctz(significand | 0x80000000u);
      q_ = std::min(q_, unit);
      // The magnitude by clearing the sign bit (std::fabs would be an x87
      // instruction in the 32-bit build).
      const uint32_t magnitude_bits = b & 0x7FFFFFFFu;
      float magnitude;
      std::memcpy(&magnitude, &magnitude_bits, sizeof magnitude);
      if ((k - first) & 1)
        odd += magnitude;
      else
        even += magnitude;
    }
    total_ += even;
    total_ += odd;
    if (!finite_) return false;
    if (q_ == INT32_MAX) return true;  // no volume but zeros so far
    // 2^(q + 53), with q + 53 from -96 to 181: a normal double.
    const uint64_t bound_bits = static_cast<uint64_t>(q_ + 53 + 1023) << 52;
    double bound;
    std::memcpy(&bound, &bound_bits, sizeof bound);
    return total_ < bound;
  }

 private:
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
      const __m128 single =
          _mm_cvtpd_ps(where_not(equal(d, lanes_zero()), q).v);
      _mm_storel_pi(reinterpret_cast<__m64*>(ratio + p), single);
    }
    for (int32_t p = 0; p < count; ++p) copy_bits(&out[c0 + p], &ratio[p]);
  }
};

// The shares of bars k0 .. k0 + count - 1 (count <= kChunk), bar 0 taken
// as adding nothing. Branch-free: the three tests on each bar are made four
// bars at a time, and each volume is kept or replaced by +0.0 by a mask.
struct ShareTile {
  double up[kChunk], down[kChunk], same[kChunk];
  float close[kChunk + 4], volume[kChunk + 3];

  void fill(const BarRecord* bars, int32_t k0, int32_t count) noexcept {
    int32_t skip = 0;
    if (k0 == 0) {  // bar 0 only lends its close to bar 1
      up[0] = down[0] = same[0] = 0.0;
      skip = 1;
    }
    // close[t] is the close of bar k0 - 1 + t, volume[t] the volume of bar
    // k0 + t; the padding lanes past `count` are computed and not used.
    for (int32_t t = skip; t <= count; ++t) close[t] = bars[k0 - 1 + t].close;
    for (int32_t t = count + 1; t < count + 4; ++t) close[t] = 0.0f;
    for (int32_t t = skip; t < count; ++t) volume[t] = bars[k0 + t].volume;
    for (int32_t t = count; t < count + 3; ++t) volume[t] = 0.0f;
    for (int32_t t = skip; t < count; t += 4) {
      const __m128 before = _mm_loadu_ps(close + t);
      const __m128 now = _mm_loadu_ps(close + t + 1);
      const __m128 v = _mm_loadu_ps(volume + t);
      store(t, _mm_cmplt_ps(before, now), v, up);
      store(t, _mm_cmpgt_ps(before, now), v, down);
      store(t, _mm_cmpeq_ps(before, now), v, same);
    }
  }

 private:
  // Lanes t .. t + 3 of `to`: the volume widened where `mask` is set,
  // +0.0 elsewhere.
  static void store(int32_t t, __m128 mask, __m128 v, double* to) noexcept {
    const __m128d low =
        _mm_and_pd(_mm_castps_pd(_mm_unpacklo_ps(mask, mask)), _mm_cvtps_pd(v));
    const __m128d high = _mm_and_pd(_mm_castps_pd(_mm_unpackhi_ps(mask, mask)),
                                    _mm_cvtps_pd(_mm_movehl_ps(v, v)));
    _mm_storeu_pd(to + t, low);
    _mm_storeu_pd(to + t + 2, high);
  }
};

// The ratios of positions from n on with sums carried from one position to
// the next, while the volumes keep them exact; from the first chunk whose
// bars break the condition on, the sums are formed afresh instead. Returns
// the first position not computed.
int32_t carried_ratios(const BarRecord* bars, int32_t count, int32_t n,
                       float* out) noexcept {
  ExactSums exact;
  if (!exact.admit(bars, 1, n)) return n;
  Sums sums;
  ShareTile entering, leaving;
  double up = 0.0, down = 0.0, same = 0.0;
  for (int32_t k = 1; k < n; ++k) {
    const Shares s = shares(bars, k);
    up += s.up;
    down += s.down;
    same += s.same;
  }
  // Position i takes bar i in and bar i - n out (bar 0 adds nothing);
  // every one of these additions and subtractions is exact.
  for (int32_t c0 = n; c0 < count; c0 += kChunk) {
    const int32_t chunk = std::min(kChunk, count - c0);
    if (!exact.admit(bars, c0, c0 + chunk)) return c0;
    entering.fill(bars, c0, chunk);
    leaving.fill(bars, c0 - n, chunk);
    for (int32_t p = 0; p < chunk; ++p) {
      up += entering.up[p] - leaving.up[p];
      down += entering.down[p] - leaving.down[p];
      same += entering.same[p] - leaving.same[p];
      sums.up[p] = up;
      sums.down[p] = down;
      sums.same[p] = same;
    }
    sums.store(out, c0, chunk);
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
  static void add_one(double* sum, const double* tile, int32_t span) {
    Lanes lane[kLanePairs];
    for (int32_t p = 0; p < kLanePairs; ++p) lane[p] = load_lanes(sum + 2 * p);
    for (int32_t s = span - 1; s >= 0; --s)
      for (int32_t p = 0; p < kLanePairs; ++p)
        lane[p] = add_keeping_first(lane[p], load_lanes(tile + 2 * p + s));
    for (int32_t p = 0; p < kLanePairs; ++p) store_lanes(sum + 2 * p, lane[p]);
  }
  void add(int32_t span, int32_t b) {
    add_one(sums.up + b, up + b, span);
    add_one(sums.down + b, down + b, span);
    add_one(sums.same + b, same + b, span);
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
  if (request == nullptr) return qx::kRefused;
  const CalcRequest& r = *request;
  if (!qx::params_present(r, 1)) return qx::kRefused;
  const int32_t n = qx::whole(r.param1[0]);
  if (n <= 0) return qx::kRefused;

  qx::volume_ratio_series(r.bars, r.barCount, n, r.result);
  return 1;
}

QX_API int32_t QX_CALL QXVR_CALC_PREV(const CalcRequest* request) noexcept {
  const qx::PreservedFloatState preserved;
  return qx::first_param_lookback(request);
}

}  // extern "C"
