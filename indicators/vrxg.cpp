// VRXG: 1.0 where the volume ratio, at 70 or less, crosses its own moving
// average over M positions from below; 0.0 at every other computed bar.
#include "indicators/vrxg.h"

#include <cstdlib>

#include "indicators/checks.h"
#include "indicators/position_block.h"
#include "indicators/volume_ratio.h"
#include "interface/exports.h"
#include "interface/float_state.h"
#include "interface/rules.h"

namespace qx {
namespace {

// avg[i] for i from first to end - 1: the mean of vr[i - m + 1] .. vr[i],
// summed newest first in single precision and divided by m. A block of
// positions is summed at once, each lane in its own order (see
// FloatLanes: the single-precision additions and quotient are exactly the
// double-precision ones rounded to float).
void moving_averages(const float* vr, float* avg, int32_t first, int32_t end,
                     int32_t m) noexcept {
  int32_t i = first;
  if (m <= kFloatExactInteger) {
    const FloatLanes divisor = float_lanes_of(static_cast<float>(m));
    for (; end - i >= kPositionBlock; i += kPositionBlock) {
      FloatLanes lane[kLaneQuads];
      for (FloatLanes& l : lane) l = float_lanes_zero();
      for (int32_t j = 0; j < m; ++j)
        for (int32_t q = 0; q < kLaneQuads; ++q)
          lane[q] = lane[q] + load_float_lanes(vr + i + 4 * q - j);
      for (int32_t q = 0; q < kLaneQuads; ++q)
        store_float_lanes(avg + i + 4 * q, lane[q] / divisor);
    }
  }
  for (; i < end; ++i) {
    float total = 0.0f;
    for (int32_t j = 0; j < m; ++j)
      total = static_cast<float>(static_cast<double>(total) + vr[i - j]);
    avg[i] = static_cast<float>(static_cast<double>(total) / m);
  }
}

}  // namespace

int32_t volume_ratio_crossing(const CalcRequest* request,
                              const WorkingStorage& storage) noexcept {
  int32_t n = 0, m = 0;
  if (!check_volume_ratio_crossing(request, n, m).accepted()) return kRefused;
  const CalcRequest& r = *request;

  const int32_t count = r.barCount;
  if (count > n) {
    // Two series of count floats: the volume ratios, then their averages.
    if (static_cast<std::size_t>(count) > SIZE_MAX / (2 * sizeof(float)))
      return kRefused;
    void* block = storage.obtain(2 * sizeof(float) * count);
    if (block == nullptr) return kRefused;
    float* const vr = static_cast<float*>(block);
    float* const avg = vr + count;

    volume_ratio_series(r.bars, count, n, vr);

    // n + m in 64 bits: the true first positions, whatever the wrapped
    // return value says.
    const int64_t first_average = int64_t{n} + m - 1;
    const int64_t first_signal = m >= 1 ? int64_t{n} + m : int64_t{n} + 1;
    if (m >= 1) {
      if (first_average < count)
        moving_averages(vr, avg, static_cast<int32_t>(first_average), count, m);
    } else if (m < 0) {
      for (int32_t i = n; i < count; ++i) avg[i] = 0.0f;
    }
    for (int32_t i = n; i < count; ++i) {
      bool crossing = false;
      // With m == 0 there is no average and every comparison with it fails.
      // The three tests have no side effect: all three are made, so that no
      // branch depends on the data.
      if (i >= first_signal && m != 0)
        crossing =
            (vr[i] <= 70.0) & (vr[i] >= avg[i]) & (vr[i - 1] < avg[i - 1]);
      r.result[i] = crossing ? 1.0f : 0.0f;
    }
    storage.release(block);
  }
  return wrapping_add(n, m);
}

}  // namespace qx

namespace {

void* heap_obtain(std::size_t bytes) noexcept { return std::malloc(bytes); }
void heap_release(void* block) noexcept { std::free(block); }

}  // namespace

extern "C" {

QX_API int32_t QX_CALL QXVRXG(const CalcRequest* request) noexcept {
  const qx::PreservedFloatState preserved;
  return qx::volume_ratio_crossing(request, {heap_obtain, heap_release});
}

QX_API int32_t QX_CALL QXVRXG_CALC_PREV(const CalcRequest* request) noexcept {
  const qx::PreservedFloatState preserved;
  return qx::second_param_lookback(request);
}

}  // extern "C"
