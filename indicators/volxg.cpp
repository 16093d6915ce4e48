// VOLXG: 1.0 where a bar's volume exceeds K times the average volume of the
// N bars ending with it, reported S positions later.
// The straightforward reading: qxref::volxg in tests/reference/reference.cpp.
#include "indicators/volxg.h"

#include <algorithm>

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

// The windows of a chunk of positions: each lane's total is rounded to
// single precision after every addition, newest bar first, as one position
// alone would form it.
template <class Volumes>
struct SurgeKernel {
  static constexpr int32_t kBlock = qx::kWindowBlock;
  Volumes volumes;
  float* result;
  int32_t n, shift;
  float factor;
  bool wide;  // the windows' additions take the wide path
  float total[qx::kChunk] = {};
  float tile[qx::kTileSlots] = {};
  float threshold[qx::kChunk] = {};
  int32_t tile_first = 0, tile_end = 0;  // indices that the tile holds

  void start(int32_t, int32_t, int32_t lanes) {
    for (int32_t p = 0; p < lanes; ++p) total[p] = 0.0f;
  }
  // Index k of position space stands for bar k - shift.
  void fill(int32_t k0, int32_t valid, int32_t used) {
    tile_first = k0;
    tile_end = k0 + valid;
    const int32_t bar = k0 - shift;
    int32_t t = 0;
    for (; t + 4 <= valid; t += 4)
      qx::store(tile + t, qx::load_four(volumes, bar + t));
    for (; t < valid; ++t) tile[t] = volumes[bar + t];
    for (; t < used; ++t) tile[t] = 0.0f;
  }
  // total = (float)((double)total + volume), as single-precision additions
  // (see qx::Floats4).
  void add(int32_t span, int32_t b) {
#if defined(QX_WIDE_LANES)
    if (wide)
      return qx::avx2_path::add_window<kBlock>(total + b, tile + b, span);
#endif
    qx::sse2_path::add_window<kBlock>(total + b, tile + b, span);
  }
  void finish(int32_t c0, int32_t count) {
    if (n <= qx::kFloatExactInteger) {
      // A = (float)((double)T / n) and L = (float)((double)A * K) are the
      // single-precision quotient and product when n is a float.
      const qx::Floats4 divisor = qx::Floats4::of(static_cast<float>(n));
      const qx::Floats4 k = qx::Floats4::of(factor);
      for (int32_t p = 0; p < count; p += 4) {
        const qx::Floats4 average = qx::Floats4::load(total + p) / divisor;
        qx::store(threshold + p, average * k);
      }
    } else {
      for (int32_t p = 0; p < count; ++p) {
        const float average =
            static_cast<float>(static_cast<double>(total[p]) / n);
        threshold[p] =
            static_cast<float>(static_cast<double>(average) * factor);
      }
    }
    // 1.0 where the bar's volume is above its threshold, 0.0 elsewhere; a
    // NaN on either side gives 0.0. The bars' own volumes are in the tile
    // when its offsets began at 0.
    int32_t p = 0;
    if (tile_first <= c0 && c0 + count <= tile_end) {
      const float* const own = tile + (c0 - tile_first);
      for (; p + 4 <= count; p += 4)
        qx::store(result + c0 + p,
                  qx::where(qx::greater(qx::Floats4::load(own + p),
                                        qx::Floats4::load(threshold + p)),
                            qx::Floats4::of(1.0f)));
    }
    for (; p < count; ++p)
      result[c0 + p] = volumes[c0 + p - shift] > threshold[p] ? 1.0f : 0.0f;
  }
};

template <class Bars>
int32_t volume_surge(const CalcRequest* request, const Bars& bars) noexcept {
  int32_t n = 0, shift = 0;
  float factor = 0.0f;
  if (!qx::check_volume_surge(request, n, shift, factor).accepted())
    return qx::kRefused;
  const CalcRequest& r = *request;

  // Position i reports bar i - shift, whose window is bars i - shift - n + 1
  // .. i - shift. In 64 bits, so that the range is the true one: from the
  // first position whose window starts at bar 1 or later (and not before
  // position 0) to the last one whose bar exists.
  const int64_t first = std::max<int64_t>(0, int64_t{n} + shift);
  const int64_t last = int64_t{r.barCount} - 1 + std::min(shift, 0);
  if (first <= last) {
    // Positions times bars: the additions of the windows.
    const bool wide =
        qx::wide_lanes_worthwhile_for_floats((last + 1 - first) * n);
    SurgeKernel<decltype(bars.volume())> kernel{bars.volume(), r.result, n,
                                                shift,         factor,   wide};
    qx::for_each_position_block(static_cast<int32_t>(first),
                                static_cast<int32_t>(last + 1), 0, n, kernel);
  }
  return qx::wrapping_add(n, shift);
}

}  // namespace

QX_DEFINE_ROUTINE(VOLXG, volume_surge)

extern "C" {

QX_API int32_t QX_CALL QXVOLXG_CALC_PREV(const CalcRequest* request) noexcept {
  const qx::PreservedFloatState preserved;
  return qx::lookback(qx::kVolxg.lookback, request);
}

}  // extern "C"
