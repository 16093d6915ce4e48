// One step of each recursive smoothing: the value at a bar from the input
// at that bar and the value stored at the bar before. The routines use them
// for their loops, and a live stream for its newest bar, so that both give
// the same bits.
#pragma once

#include <cstdint>

#include "interface/rules.h"

namespace qx {

// EMA over a period limited to `n` (at least 1):
// (2 x + (n - 1) previous) / (n + 1), each operation in double precision.
struct EmaStep {
  double older_weight;
  double divisor;

  explicit EmaStep(int32_t n) noexcept
      : older_weight(static_cast<double>(n - 1)),
        // n + 1, formed in double: n may be INT32_MAX, and the sum is exact.
        divisor(static_cast<double>(n) + 1.0) {}

  float operator()(float input, float previous) const noexcept {
    return static_cast<float>(
        add_keeping_first(2.0 * input, older_weight * previous) / divisor);
  }
};

// DMA with a weight w in (0, 1]: w x + (1 - w) previous.
struct DmaStep {
  double w;
  double older_weight;

  explicit DmaStep(float weight) noexcept
      : w(weight), older_weight(1.0 - static_cast<double>(weight)) {}

  float operator()(float input, float previous) const noexcept {
    return static_cast<float>(
        add_keeping_first(w * input, older_weight * previous));
  }
};

}  // namespace qx
