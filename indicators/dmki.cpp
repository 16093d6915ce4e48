// DMKI: how far each bar's high rises above the earlier highs of its window,
// against how far its low falls below their lows, as U / (U + D).
// The straightforward reading: qxref::dmki in tests/reference/reference.cpp.
#include "indicators/dmki.h"

#include <algorithm>
#include <limits>

#include "indicators/bars.h"
#include "indicators/checks.h"
#include "indicators/columns.h"
#include "indicators/lanes/avx2.h"
#include "indicators/lanes/sse2.h"
#include "indicators/position_block.h"
#include "indicators/window_kernels.h"
#include "interface/exports.h"
#include "interface/float_state.h"
#include "interface/rules.h"

namespace {

using qx::Doubles2;
using qx::Floats4;

// Positive and finite (false for a NaN).
inline bool positive_finite(float x) noexcept {
  return x > 0.0f && x <= std::numeric_limits<float>::max();
}

// Smallest and largest of a set of highs and lows, and whether all of them
// are positive and finite.
struct Range {
  float low = std::numeric_limits<float>::max(), high = 0.0f;
  bool positive = true;
  void take(float x) noexcept {
    positive &= positive_finite(x);
    low = std::min(low, x);
    high = std::max(high, x);
  }
  void take(const Range& other) noexcept {
    positive &= other.positive;
    low = std::min(low, other.low);
    high = std::max(high, other.high);
  }
  // All within a factor 2 of each other, and positive and finite.
  bool within_a_factor_two() const noexcept {
    return positive && high <= 2.0f * low;
  }
};

// The same over four lanes, taken into a Range at the end. Where a lane is
// a NaN its smallest and largest are of no use, but then not every value
// is positive and finite.
struct Ranges4 {
  Floats4 low = Floats4::of(std::numeric_limits<float>::max());
  Floats4 high = Floats4::zero();
  Floats4 positive = qx::equal(Floats4::zero(), Floats4::zero());
  void take(Floats4 x) noexcept {
    const Floats4 finite =
        qx::less_or_equal(x, Floats4::of(std::numeric_limits<float>::max()));
    positive =
        qx::where(positive, qx::where(qx::greater(x, Floats4::zero()), finite));
    low = qx::minimum(low, x);
    high = qx::maximum(high, x);
  }
  void into(Range& range) const noexcept {
    float lows[4], highs[4];
    qx::store(lows, low);
    qx::store(highs, high);
    range.positive &= qx::all(positive);
    for (int32_t k = 0; k < 4; ++k) {
      range.low = std::min(range.low, lows[k]);
      range.high = std::max(range.high, highs[k]);
    }
  }
};

// The sums of a chunk of positions against each position's own high and
// low, newest earlier bar first: U and D are single-precision sums, each
// addition U = (float)((double)U + ((double)h - high)) rounded to single
// precision, and adding nothing where a test fails (U and D start at +0.0,
// are never -0.0, and take +0.0 there, which leaves them as they are).
//
// Where every high and low that a block of a tile compares lies within a
// factor 2 of every other (all positive and finite), each difference h -
// high is exact in single precision, and U + difference is then the
// single-precision sum of two floats, which the double-precision sum
// rounded to single is (see qx::Floats4): those blocks run in lanes of
// single-precision arithmetic. Any other block runs in double precision,
// two lanes at a time, rounded to single precision after every addition.
// The ranges are kept per kBlock positions and per kBlock slots, so that a
// block decides from the few that it reads.
template <class Bars>
struct ExtensionKernel {
  static constexpr int32_t kBlock = qx::kExtensionBlock;
  ExtensionKernel(const Bars& b, int32_t count, float* r, bool w) noexcept
      : bars(b),
        bar_count(count),
        highs(b.high()),
        lows(b.low()),
        result(r),
        wide(w) {}
  Bars bars;
  int32_t bar_count;
  decltype(Bars().high()) highs;
  decltype(Bars().low()) lows;
  float* result;
  float up[qx::kChunk] = {}, down[qx::kChunk] = {};
  float own_high[qx::kChunk] = {}, own_low[qx::kChunk] = {};
  float high[qx::kTileSlots] = {}, low[qx::kTileSlots] = {};
  Range own[qx::kChunk / kBlock];
  Range slots[(qx::kTileSlots + kBlock - 1) / kBlock];
  int32_t valid_slots = 0;
  bool wide;  // single-precision blocks take the wide path

  // Slots 0 .. count - 1 of `to_high` and `to_low` from bars first ..,
  // slots up to `used` +0.0; the range of each kBlock slots in `ranges`.
  void copy(int32_t first, int32_t count, int32_t used, float* to_high,
            float* to_low, Range* ranges) const {
    for (int32_t g = 0; g < count; g += kBlock) {
      const int32_t end = std::min(count, g + kBlock);
      Range& range = ranges[g / kBlock];
      range = Range();
      Ranges4 ranges4;
      int32_t t = g;
      for (; t + 4 <= end; t += 4) {
        Floats4 h, l;
        qx::load_highs_and_lows(bars, first + t, h, l);
        qx::store(to_high + t, h);
        qx::store(to_low + t, l);
        ranges4.take(h);
        ranges4.take(l);
      }
      ranges4.into(range);
      for (; t < end; ++t) {
        to_high[t] = highs[first + t];
        to_low[t] = lows[first + t];
        range.take(to_high[t]);
        range.take(to_low[t]);
      }
    }
    for (int32_t t = count; t < used; ++t) to_high[t] = to_low[t] = 0.0f;
  }
  void start(int32_t c0, int32_t count, int32_t lanes) {
    // The next chunk's own bars, which no tile of this one reads.
    const int32_t next = c0 + count;
    const int32_t next_end = next + std::min(qx::kChunk, bar_count - next);
    highs.prefetch(next, next_end);
    lows.prefetch(next, next_end);
    for (int32_t p = 0; p < lanes; ++p) up[p] = down[p] = 0.0f;
    for (Range& range : own) range = Range();
    copy(c0, count, lanes, own_high, own_low, own);
  }
  void fill(int32_t k0, int32_t valid, int32_t used) {
    valid_slots = valid;
    copy(k0, valid, used, high, low, slots);
  }
  // Whether the block at b may run in single precision: the ranges of its
  // own prices and of the slots b .. b + kBlock + span - 2 that it reads
  // (those past the valid ones only for lanes past the last position).
  bool single(int32_t span, int32_t b) const {
    Range range = own[b / kBlock];
    const int32_t end = std::min(valid_slots, b + kBlock + span - 1);
    for (int32_t g = b; g < end; g += kBlock) range.take(slots[g / kBlock]);
    return range.within_a_factor_two();
  }
  void add(int32_t span, int32_t b) {
    if (single(span, b)) {
#if defined(QX_WIDE_LANES)
      if (wide)
        return qx::avx2_path::add_up_and_down<kBlock>(up + b, down + b,
                                                      own_high + b, own_low + b,
                                                      high + b, low + b, span);
#endif
      qx::sse2_path::add_up_and_down<kBlock>(
          up + b, down + b, own_high + b, own_low + b, high + b, low + b, span);
    } else {
      for (int32_t half = 0; half < kBlock; half += 8) {
        add_double(up + b + half, own_high + b + half, high + b + half, span,
                   false);
        add_double(down + b + half, own_low + b + half, low + b + half, span,
                   true);
      }
    }
  }
  // The same for eight positions in double precision.
  static void add_double(float* sum, const float* own, const float* earlier,
                         int32_t span, bool below) {
    Doubles2 total[4], mine[4];
    for (int32_t p = 0; p < 4; ++p) {
      total[p] = qx::load_two_floats(sum + 2 * p);
      mine[p] = qx::load_two_floats(own + 2 * p);
    }
    for (int32_t s = span - 1; s >= 0; --s)
      for (int32_t p = 0; p < 4; ++p) {
        const Doubles2 e = qx::load_two_floats(earlier + 2 * p + s);
        total[p] = qx::to_single(
            total[p] + (below ? qx::where(qx::less(mine[p], e), e - mine[p])
                              : qx::where(qx::less(e, mine[p]), mine[p] - e)));
      }
    for (int32_t p = 0; p < 4; ++p) qx::store_two_floats(sum + 2 * p, total[p]);
  }
  // result = U / (U + D), in double precision, rounded once.
  void finish(int32_t c0, int32_t count) {
    float ratio[qx::kChunk];
    for (int32_t p = 0; p < count; p += 2) {
      const Doubles2 u = qx::load_two_floats(up + p);
      const Doubles2 d = qx::load_two_floats(down + p);
      qx::store_two_floats(ratio + p, u / (u + d));
    }
    for (int32_t p = 0; p < count; ++p)
      qx::copy_bits(&result[c0 + p], &ratio[p]);
  }
};

template <class Bars>
int32_t extension_ratio(const CalcRequest* request, const Bars& bars) noexcept {
  int32_t n = 0;
  if (!qx::check_number_period(request, n).accepted()) return qx::kRefused;
  const CalcRequest& r = *request;

  if (r.barCount > n) {
    // Positions times earlier bars: the additions of the windows.
    ExtensionKernel<Bars> kernel(
        bars, r.barCount, r.result,
        qx::wide_lanes_worthwhile((int64_t{r.barCount} - n) * (n - 1)));
    qx::for_each_position_block(n, r.barCount, 1, n, kernel);
  }
  return n - 1;
}

}  // namespace

QX_DEFINE_ROUTINE(DMKI, extension_ratio)

extern "C" {

QX_API int32_t QX_CALL QXDMKI_CALC_PREV(const CalcRequest* request) noexcept {
  const qx::PreservedFloatState preserved;
  return qx::lookback(qx::kDmki.lookback, request);
}

}  // extern "C"
