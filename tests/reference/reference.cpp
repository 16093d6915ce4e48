#include "tests/reference/reference.h"

#include <algorithm>
#include <cstdlib>

#include "interface/rules.h"

namespace qxref {
namespace {

// MTM and VROC: the tests, the loop and the return value they share.
template <class WriteTerm>
int32_t compare_with_earlier(const CalcRequest* request, WriteTerm write_term) {
  if (request == nullptr) return qx::kRefused;
  const CalcRequest& r = *request;
  if (r.param1 == nullptr) return qx::kRefused;
  if (qx::is_series(r)) return qx::kRefused;
  if (r.param2 != nullptr) return qx::kRefused;
  const int32_t n = qx::whole(r.param1[0]);
  if (n <= 0) return qx::kRefused;
  for (int32_t i = n; i < r.barCount; ++i)
    write_term(r.bars[i], r.bars[i - n], r.result[i]);
  return n - 1;
}

// x + y with x as the first operand of the x86 addition: where both are
// NaNs, x's payload is the one that arrives. The optimizing compiler emits
// U first in the volume ratio's numerator (U + E / 2), the unoptimized one
// E / 2 first, and likewise for the weighted terms' sum; fixed here so that
// every build of the reference agrees with the optimized builds of the
// module.
double add_first(double x, double y) {
#if defined(__SSE2__)
  __asm__("addsd %1, %0" : "+x"(x) : "x"(y));
  return x;
#else
  return x + y;
#endif
}

// The volume ratio of period n into out[n] .. out[count - 1], each
// position's three sums formed afresh from the newest bar back.
void volume_ratio_series(const BarRecord* bars, int32_t count, int32_t n,
                         float* out) {
  for (int32_t i = n; i < count; ++i) {
    double up = 0.0, down = 0.0, unchanged = 0.0;
    for (int32_t k = i; k > i - n; --k) {
      const float before = bars[k - 1].close;
      const float close = bars[k].close;
      const double volume = bars[k].volume;
      if (before < close)
        up += volume;
      else if (before > close)
        down += volume;
      else if (before == close)
        unchanged += volume;
    }
    if (down == 0.0)
      out[i] = 0.0f;
    else
      out[i] = static_cast<float>(add_first(up, unchanged / 2.0) * 100.0 /
                                  (unchanged / 2.0 + down));
  }
}

template <class Term>
int32_t weighted_four_periods(const CalcRequest* request, Term term) {
  if (request == nullptr) return qx::kRefused;
  const CalcRequest& r = *request;
  if (!qx::params_present(r, 4)) return qx::kRefused;
  const int32_t p1 = qx::whole(r.param1[0]);
  const int32_t p2 = qx::whole(r.param2[0]);
  const int32_t p3 = qx::whole(r.param3[0]);
  const int32_t p4 = qx::whole(r.param4[0]);
  if (p4 <= p3) return qx::kRefused;
  if (p3 <= p2) return qx::kRefused;
  if (p2 <= p1) return qx::kRefused;
  if (p1 < 0) return qx::kRefused;
  for (int32_t i = p4; i < r.barCount; ++i) {
    const float c = r.bars[i].close;
    // Each sum with its left operand first, as the optimized builds emit
    // it (see add_first).
    const double sum =
        add_first(add_first(add_first(term(c, r.bars[i - p1].close, 100.0),
                                      term(c, r.bars[i - p2].close, 200.0)),
                            term(c, r.bars[i - p3].close, 300.0)),
                  term(c, r.bars[i - p4].close, 400.0));
    const float weighted = static_cast<float>(sum);
    r.result[i] = static_cast<float>(static_cast<double>(weighted) / 10.0);
  }
  return p1 - 1;
}

bool smoothing_request_valid(const CalcRequest* request) {
  return request != nullptr && request->param1 != nullptr &&
         request->param2 != nullptr && qx::is_series(*request) &&
         request->param3 == nullptr;
}

}  // namespace

int32_t mtm(const CalcRequest* request) {
  return compare_with_earlier(
      request, [](const BarRecord& now, const BarRecord& earlier, float& out) {
        if (earlier.close > 0.0f)
          out = static_cast<float>(static_cast<double>(now.close) * 100.0 /
                                   static_cast<double>(earlier.close));
      });
}

int32_t vroc(const CalcRequest* request) {
  return compare_with_earlier(
      request, [](const BarRecord& now, const BarRecord& earlier, float& out) {
        if (now.volume > 0.0f)
          out = static_cast<float>((static_cast<double>(now.volume) -
                                    static_cast<double>(earlier.volume)) *
                                   100.0 / static_cast<double>(now.volume));
      });
}

int32_t vr(const CalcRequest* request) {
  if (request == nullptr) return qx::kRefused;
  const CalcRequest& r = *request;
  if (!qx::params_present(r, 1)) return qx::kRefused;
  const int32_t n = qx::whole(r.param1[0]);
  if (n <= 0) return qx::kRefused;
  volume_ratio_series(r.bars, r.barCount, n, r.result);
  return 1;
}

int32_t vrxg(const CalcRequest* request) {
  if (request == nullptr) return qx::kRefused;
  const CalcRequest& r = *request;
  if (!qx::params_present(r, 2)) return qx::kRefused;
  const int32_t n = qx::whole(r.param1[0]);
  const int32_t m = qx::whole(r.param2[0]);
  if (n <= 0) return qx::kRefused;
  if (n < m) return qx::kRefused;
  const int32_t count = r.barCount;
  if (count > n) {
    float* const vr = static_cast<float*>(
        std::malloc(2 * sizeof(float) * static_cast<std::size_t>(count)));
    if (vr == nullptr) return qx::kRefused;
    float* const avg = vr + count;
    volume_ratio_series(r.bars, count, n, vr);
    const int64_t first_average = int64_t{n} + m - 1;
    const int64_t first_signal = m >= 1 ? int64_t{n} + m : int64_t{n} + 1;
    for (int32_t i = n; i < count; ++i) {
      if (m >= 1) {
        if (i >= first_average) {
          float total = 0.0f;
          for (int32_t j = 0; j < m; ++j)
            total = static_cast<float>(static_cast<double>(total) + vr[i - j]);
          avg[i] = static_cast<float>(static_cast<double>(total) / m);
        }
      } else if (m < 0) {
        avg[i] = 0.0f;
      }
      bool crossing = false;
      if (i >= first_signal && m != 0)
        crossing = vr[i] <= 70.0 && vr[i] >= avg[i] && vr[i - 1] < avg[i - 1];
      r.result[i] = crossing ? 1.0f : 0.0f;
    }
    std::free(vr);
  }
  return qx::wrapping_add(n, m);
}

int32_t volxg(const CalcRequest* request) {
  if (request == nullptr) return qx::kRefused;
  const CalcRequest& r = *request;
  if (!qx::params_present(r, 3)) return qx::kRefused;
  const int32_t n = qx::whole(r.param1[0]);
  const int32_t shift = qx::whole(r.param2[0]);
  const float factor = r.param3[0];
  if (n <= 0) return qx::kRefused;
  if (shift >= n) return qx::kRefused;
  const int64_t first = std::max<int64_t>(0, int64_t{n} + shift);
  const int64_t last = int64_t{r.barCount} - 1 + std::min(shift, 0);
  for (int64_t i = first; i <= last; ++i) {
    const BarRecord* const bar = r.bars + (i - shift);
    float total = 0.0f;
    for (int32_t j = 0; j < n; ++j)
      total =
          static_cast<float>(static_cast<double>(total) + (bar - j)->volume);
    const float average = static_cast<float>(static_cast<double>(total) / n);
    const float threshold =
        static_cast<float>(static_cast<double>(average) * factor);
    r.result[i] = bar->volume > threshold ? 1.0f : 0.0f;
  }
  return qx::wrapping_add(n, shift);
}

int32_t cyovar(const CalcRequest* request) {
  return weighted_four_periods(request, [](float c, float e, double weight) {
    return static_cast<double>(c) * weight / static_cast<double>(e);
  });
}

int32_t kstvar(const CalcRequest* request) {
  return weighted_four_periods(request, [](float c, float e, double weight) {
    return (static_cast<double>(c) - static_cast<double>(e)) * weight /
           static_cast<double>(e);
  });
}

int32_t dmki(const CalcRequest* request) {
  if (request == nullptr) return qx::kRefused;
  const CalcRequest& r = *request;
  if (r.param1 == nullptr) return qx::kRefused;
  if (qx::is_series(r)) return qx::kRefused;
  if (r.param2 != nullptr) return qx::kRefused;
  const int32_t n = qx::whole(r.param1[0]);
  if (n <= 0) return qx::kRefused;
  for (int32_t i = n; i < r.barCount; ++i) {
    const float high = r.bars[i].high;
    const float low = r.bars[i].low;
    float up = 0.0f, down = 0.0f;
    for (int32_t j = 1; j < n; ++j) {
      const BarRecord& earlier = r.bars[i - j];
      if (earlier.high < high)
        up = static_cast<float>(static_cast<double>(up) +
                                (static_cast<double>(high) - earlier.high));
      if (earlier.low > low)
        down = static_cast<float>(static_cast<double>(down) +
                                  (static_cast<double>(earlier.low) - low));
    }
    r.result[i] = static_cast<float>(
        static_cast<double>(up) /
        (static_cast<double>(up) + static_cast<double>(down)));
  }
  return n - 1;
}

int32_t ema(const CalcRequest* request) {
  if (!smoothing_request_valid(request)) return qx::kRefused;
  const CalcRequest& r = *request;
  int32_t n = qx::whole(r.param2[0]);
  if (n <= 0) return qx::kRefused;
  if (r.barCount <= 0) return qx::kRefused;
  if (n > r.barCount) n = r.barCount;
  const double older_weight = static_cast<double>(n - 1);
  const double divisor = static_cast<double>(n) + 1.0;
  qx::copy_bits(&r.result[0], &r.param1[0]);
  for (int32_t i = 1; i < r.barCount; ++i)
    r.result[i] = static_cast<float>(
        (2.0 * r.param1[i] + older_weight * r.result[i - 1]) / divisor);
  return 0;
}

int32_t dma(const CalcRequest* request) {
  if (!smoothing_request_valid(request)) return qx::kRefused;
  const CalcRequest& r = *request;
  const float weight = r.param2[0];
  if (!(weight > 0.0f)) return qx::kRefused;
  if (r.barCount <= 0) return qx::kRefused;
  qx::copy_bits(&r.result[0], &r.param1[0]);
  if (weight > 1.0f) {
    for (int32_t i = 1; i < r.barCount; ++i)
      qx::copy_bits(&r.result[i], &r.param1[i]);
    return 0;
  }
  const double w = weight;
  const double older_weight = 1.0 - w;
  for (int32_t i = 1; i < r.barCount; ++i)
    r.result[i] =
        static_cast<float>(w * r.param1[i] + older_weight * r.result[i - 1]);
  return 0;
}

int32_t ddexg(const CalcRequest* request) {
  if (request == nullptr) return qx::kRefused;
  const CalcRequest& r = *request;
  if (!qx::params_present(r, 2)) return qx::kRefused;
  const int32_t selector = qx::whole(r.param1[0]);
  if (r.dataKind == 2 && r.barCount > 0) {
    if (selector == 1 || selector == 2) {
      const double addend =
          selector == 1 ? r.extData->extValue1 : r.extData->extValue2;
      for (int32_t i = 0; i < r.barCount; ++i)
        r.result[i] = static_cast<float>(r.result[i] + addend);
    } else {
      for (int32_t i = 0; i < r.barCount; ++i) r.result[i] = 0.0f;
    }
  }
  if (selector > 2 && r.barCount >= 1) {
    const int32_t last = r.barCount - 1;
    qx::copy_bits(&r.result[last], &r.bars[last].volume);
  }
  return 1;
}

}  // namespace qxref
