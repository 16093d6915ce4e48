// VRXG: 1.0 where the volume ratio, at 70 or less, crosses its own moving
// average over M positions from below; 0.0 at every other computed bar.
#include "indicators/vrxg.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "indicators/checks.h"
#include "indicators/columns.h"
#include "indicators/lanes/avx2.h"
#include "indicators/lanes/sse2.h"
#include "indicators/volume_ratio.h"
#include "indicators/window_kernels.h"
#include "interface/exports.h"
#include "interface/float_state.h"
#include "interface/rules.h"

namespace qx {
namespace {

// avg[t] for t from first to end - 1: the mean of vr[t - m + 1] .. vr[t],
// summed newest first in single precision and divided by m. Adjacent
// positions are summed at once, each lane in its own order (see
// Floats4: the single-precision additions and quotient are exactly the
// double-precision ones rounded to float), on the wide path while a whole
// pass of it fits, then on the SSE2 path, then one at a time.
void moving_averages(const float* vr, float* avg, int32_t first, int32_t end,
                     int32_t m, bool wide) noexcept {
  int32_t t = first;
  if (m <= kFloatExactInteger) {
#if defined(QX_WIDE_LANES)
    if (wide) t = avx2_path::moving_means(vr, avg, t, end, m);
#else
    static_cast<void>(wide);
#endif
    t = sse2_path::moving_means(vr, avg, t, end, m);
  }
  for (; t < end; ++t) {
    float total = 0.0f;
    for (int32_t j = 0; j < m; ++j)
      total = static_cast<float>(static_cast<double>(total) + vr[t - j]);
    avg[t] = static_cast<float>(static_cast<double>(total) / m);
  }
}

// 1.0 in the lanes where the ratio, at 70 or less, reaches its average
// while the one before was below the average before; +0.0 elsewhere (a
// NaN fails every test).
inline Floats4 crossings(Floats4 vr, Floats4 avg, Floats4 vr_before,
                         Floats4 avg_before) noexcept {
  const Floats4 below_before = less(vr_before, avg_before);
  const Floats4 reached = greater_or_equal(vr, avg);
  const Floats4 low = less_or_equal(vr, Floats4::of(70.0f));
  return where(low, where(reached, where(below_before, Floats4::of(1.0f))));
}

}  // namespace

template <class Bars>
int32_t volume_ratio_crossing(const CalcRequest* request, const Bars& bars,
                              const WorkingStorage& storage) noexcept {
  int32_t n = 0, m = 0;
  if (!check_volume_ratio_crossing(request, n, m).accepted()) return kRefused;
  const CalcRequest& r = *request;

  const int32_t count = r.barCount;
  if (count > n) {
    // The volume ratios and their averages, a block of positions at a
    // time: each series holds the `kept` positions before the block (the
    // m - 1 that the first average adds and the one before it that the
    // first signal compares with), then the block.
    const int32_t kept = std::max(m, 1);
    const int32_t block = std::min(kVrxgBlock, count - n);
    const std::size_t slots =
        static_cast<std::size_t>(kept) + static_cast<std::size_t>(block);
    if (slots > SIZE_MAX / (2 * sizeof(float))) return kRefused;
    void* storage_block = storage.obtain(2 * sizeof(float) * slots);
    if (storage_block == nullptr) return kRefused;
    float* const vr = static_cast<float*>(storage_block);
    float* const avg = vr + slots;

    VolumeRatios<Bars> ratios(bars, count, n);
    // Positions times the values each average adds.
    const bool wide = wide_lanes_worthwhile_for_floats(int64_t{count - n} * m);
    // n + m in 64 bits: the true first positions, whatever the wrapped
    // return value says.
    const int64_t first_average = int64_t{n} + m - 1;
    const int64_t first_signal = m >= 1 ? int64_t{n} + m : int64_t{n} + 1;
    // Slot t of a block starting at position b0 holds position
    // b0 - kept + t; every step is taken as a difference from the end.
    for (int32_t b0 = n, size; b0 < count; b0 += size) {
      size = std::min(block, count - b0);
      if (b0 > n) {
        // The last `kept` slots of the full block before.
        std::memmove(vr, vr + block,
                     sizeof(float) * static_cast<std::size_t>(kept));
        std::memmove(avg, avg + block,
                     sizeof(float) * static_cast<std::size_t>(kept));
      }
      ratios.write(b0 + size, vr + kept);
      const int32_t end = kept + size;
      if (m >= 1) {
        if (first_average < int64_t{b0} + size)
          moving_averages(
              vr, avg,
              static_cast<int32_t>(std::max<int64_t>(first_average, b0) - b0) +
                  kept,
              end, m, wide);
      } else if (m < 0) {
        for (int32_t t = kept; t < end; ++t) avg[t] = 0.0f;
      }
      // Before the first signal (and everywhere when m == 0: there is no
      // average, and every comparison with it fails) 0.0.
      int32_t t = kept;
      const int32_t quiet_end = m == 0
                                    ? end
                                    : static_cast<int32_t>(std::clamp<int64_t>(
                                          first_signal - b0 + kept, kept, end));
      // In a local: a store through the result could otherwise be taken to
      // change the request's pointer to it.
      float* const result = r.result + b0;
      for (; t < quiet_end; ++t) result[t - kept] = 0.0f;
      for (; end - t >= 4; t += 4)
        store(result + (t - kept),
              crossings(Floats4::load(vr + t), Floats4::load(avg + t),
                        Floats4::load(vr + t - 1), Floats4::load(avg + t - 1)));
      for (; t < end; ++t)
        result[t - kept] =
            ((vr[t] <= 70.0f) & (vr[t] >= avg[t]) & (vr[t - 1] < avg[t - 1]))
                ? 1.0f
                : 0.0f;
    }
    storage.release(storage_block);
  }
  return wrapping_add(n, m);
}

template int32_t volume_ratio_crossing(const CalcRequest*, const RecordBars&,
                                       const WorkingStorage&) noexcept;
template int32_t volume_ratio_crossing(const CalcRequest*, const ColumnBars&,
                                       const WorkingStorage&) noexcept;

}  // namespace qx

namespace {

void* heap_obtain(std::size_t bytes) noexcept { return std::malloc(bytes); }
void heap_release(void* block) noexcept { std::free(block); }

template <class Bars>
int32_t crossing_with_heap(const CalcRequest* request,
                           const Bars& bars) noexcept {
  return qx::volume_ratio_crossing(request, bars, {heap_obtain, heap_release});
}

}  // namespace

QX_DEFINE_ROUTINE(VRXG, crossing_with_heap)

extern "C" {

QX_API int32_t QX_CALL QXVRXG_CALC_PREV(const CalcRequest* request) noexcept {
  const qx::PreservedFloatState preserved;
  return qx::lookback(qx::kVrxg.lookback, request);
}

}  // extern "C"
