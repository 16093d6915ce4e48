#include "tests/reference/reference.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

namespace qxref {
namespace {

// The rules that every routine shares, read here on their own so that a
// fault in the module's rules cannot hide in the comparison.
constexpr int32_t kRefused = -1;

// Truncation toward zero, decoded from the float's bits: sign, exponent
// and significand; INT32_MIN for a NaN, an infinity and any value whose
// truncation does not fit in 32 bits.
int32_t whole(float x) {
  const uint32_t b = std::bit_cast<uint32_t>(x);
  const bool negative = (b >> 31) != 0;
  const int exponent = static_cast<int>((b >> 23) & 0xFFu);
  if (exponent == 0xFF) return INT32_MIN;
  const uint64_t significand =
      (b & 0x7FFFFFu) | (exponent != 0 ? 0x800000u : 0u);
  // x = significand * 2^(exponent - 150).
  const int shift = exponent - 150;
  uint64_t magnitude;
  if (shift >= 0) {
    if (shift > 8) return INT32_MIN;  // at least 2^32
    magnitude = significand << shift;
  } else {
    magnitude = -shift >= 64 ? 0 : significand >> -shift;
  }
  const int64_t value = negative ? -static_cast<int64_t>(magnitude)
                                 : static_cast<int64_t>(magnitude);
  if (value < INT32_MIN || value > INT32_MAX) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// 32-bit two's-complement results: the 64-bit value reduced modulo 2^32.
int32_t wrapped(int64_t value) { return static_cast<int32_t>(value); }

// Whether the routine's `taken` parameters are all present and, for fewer
// than four, the next slot is null.
bool takes(const CalcRequest& r, int taken) {
  const float* const slots[4] = {r.param1, r.param2, r.param3, r.param4};
  for (int k = 0; k < 4; ++k) {
    const bool wanted = k < taken;
    if (wanted && slots[k] == nullptr) return false;
    if (k == taken && slots[k] != nullptr) return false;
  }
  return true;
}

bool param1_is_series(const CalcRequest& r) { return r.param1Start >= 0; }

void store_bits(float* to, const float* from) {
  uint32_t b;
  std::memcpy(&b, from, sizeof b);
  std::memcpy(to, &b, sizeof b);
}

// MTM and VROC: the tests, the loop and the return value they share.
template <class WriteTerm>
int32_t compare_with_earlier(const CalcRequest* request, WriteTerm write_term) {
  if (request == nullptr) return kRefused;
  const CalcRequest& r = *request;
  if (r.param1 == nullptr) return kRefused;
  if (param1_is_series(r)) return kRefused;
  if (r.param2 != nullptr) return kRefused;
  const int32_t n = whole(r.param1[0]);
  if (n <= 0) return kRefused;
  for (int32_t i = n; i < r.barCount; ++i)
    write_term(r.bars[i], r.bars[i - n], r.result[i]);
  return n - 1;
}

// x + y with x as the first operand of the x86 addition: where both are
// NaNs, x's payload is the one that arrives. The optimizing compiler emits
// U first in the volume ratio's numerator (U + E / 2), the unoptimized one
// E / 2 first; fixed here so that every build of the reference agrees with
// the optimized builds of the module.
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

// CYOVAR and KSTVAR from their definition: the four terms of weights
// 100, 200, 300 and 400 added in that order, the sum rounded to single
// precision, then divided by 10.
template <class Term>
int32_t weighted_four_periods(const CalcRequest* request, Term term) {
  if (request == nullptr) return kRefused;
  const CalcRequest& r = *request;
  if (!takes(r, 4)) return kRefused;
  const int32_t p[4] = {whole(r.param1[0]), whole(r.param2[0]),
                        whole(r.param3[0]), whole(r.param4[0])};
  if (!(0 <= p[0] && p[0] < p[1] && p[1] < p[2] && p[2] < p[3]))
    return kRefused;
  for (int64_t i = p[3]; i < r.barCount; ++i) {
    const float now = r.bars[i].close;
    double sum = term(now, r.bars[i - p[0]].close, 100.0);
    for (int k = 2; k <= 4; ++k)
      sum = add_first(sum, term(now, r.bars[i - p[k - 1]].close, 100.0 * k));
    const float single_sum = static_cast<float>(sum);
    r.result[i] = static_cast<float>(double{single_sum} / 10.0);
  }
  return p[0] - 1;
}

bool smoothing_request_valid(const CalcRequest* request) {
  return request != nullptr && request->param1 != nullptr &&
         request->param2 != nullptr && param1_is_series(*request) &&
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
  if (request == nullptr) return kRefused;
  const CalcRequest& r = *request;
  if (!takes(r, 1)) return kRefused;
  const int32_t n = whole(r.param1[0]);
  if (n <= 0) return kRefused;
  volume_ratio_series(r.bars, r.barCount, n, r.result);
  return 1;
}

int32_t vrxg(const CalcRequest* request) {
  if (request == nullptr) return kRefused;
  const CalcRequest& r = *request;
  if (!takes(r, 2)) return kRefused;
  const int32_t n = whole(r.param1[0]);
  const int32_t m = whole(r.param2[0]);
  if (n <= 0) return kRefused;
  if (n < m) return kRefused;
  const int32_t count = r.barCount;
  if (count > n) {
    float* const vr = static_cast<float*>(
        std::malloc(2 * sizeof(float) * static_cast<std::size_t>(count)));
    if (vr == nullptr) return kRefused;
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
  return wrapped(int64_t{n} + m);
}

int32_t volxg(const CalcRequest* request) {
  if (request == nullptr) return kRefused;
  const CalcRequest& r = *request;
  if (!takes(r, 3)) return kRefused;
  const int32_t n = whole(r.param1[0]);
  const int32_t shift = whole(r.param2[0]);
  const float factor = r.param3[0];
  if (n <= 0) return kRefused;
  if (shift >= n) return kRefused;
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
  return wrapped(int64_t{n} + shift);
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
  if (request == nullptr) return kRefused;
  const CalcRequest& r = *request;
  if (r.param1 == nullptr) return kRefused;
  if (param1_is_series(r)) return kRefused;
  if (r.param2 != nullptr) return kRefused;
  const int32_t n = whole(r.param1[0]);
  if (n <= 0) return kRefused;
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

// EMA from its definition: each step reads back the float that the step
// before stored in result.
int32_t ema(const CalcRequest* request) {
  if (!smoothing_request_valid(request)) return kRefused;
  const CalcRequest& r = *request;
  const int32_t period = whole(r.param2[0]);
  if (period < 1 || r.barCount < 1) return kRefused;
  const int64_t n = std::min(period, r.barCount);
  store_bits(&r.result[0], &r.param1[0]);
  for (int32_t i = 1; i < r.barCount; ++i) {
    const double x = r.param1[i], before = r.result[i - 1];
    r.result[i] = static_cast<float>(
        add_first(2.0 * x, static_cast<double>(n - 1) * before) /
        static_cast<double>(n + 1));
  }
  return 0;
}

// DMA from its definition: a weight above 1 copies the series bit for bit,
// any other weight W > 0 gives W x[i] + (1 - W) result[i - 1], the
// complement formed in double precision from the float W.
int32_t dma(const CalcRequest* request) {
  if (!smoothing_request_valid(request)) return kRefused;
  const CalcRequest& r = *request;
  const float weight = r.param2[0];
  if (!(weight > 0.0f) || r.barCount < 1) return kRefused;
  for (int32_t i = 0; i < r.barCount; ++i) {
    if (i == 0 || weight > 1.0f) {
      store_bits(&r.result[i], &r.param1[i]);
    } else {
      const double w = weight;
      r.result[i] = static_cast<float>(add_first(
          w * double{r.param1[i]}, (1.0 - w) * double{r.result[i - 1]}));
    }
  }
  return 0;
}

// DDEXG position by position: what dataKind 2 does to each position, then
// the last bar's volume in the last position for a selector of 3 or more.
int32_t ddexg(const CalcRequest* request) {
  if (request == nullptr) return kRefused;
  const CalcRequest& r = *request;
  if (!takes(r, 2)) return kRefused;
  const int32_t selector = whole(r.param1[0]);
  for (int32_t i = 0; i < r.barCount; ++i) {
    if (r.dataKind == 2) {
      switch (selector) {
        case 1:
          r.result[i] =
              static_cast<float>(add_first(r.result[i], r.extData->extValue1));
          break;
        case 2:
          r.result[i] =
              static_cast<float>(add_first(r.result[i], r.extData->extValue2));
          break;
        default:
          r.result[i] = 0.0f;
      }
    }
    if (selector >= 3 && i == r.barCount - 1)
      store_bits(&r.result[i], &r.bars[i].volume);
  }
  return 1;
}

}  // namespace qxref
