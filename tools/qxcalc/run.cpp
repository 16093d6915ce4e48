#include "tools/qxcalc/run.h"

#include <algorithm>
#include <cstring>

#include "interface/rules.h"

namespace qxcalc {
namespace {

uint32_t bits(float x) {
  uint32_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

void fill(std::vector<float>& result, uint32_t pattern) {
  float x;
  std::memcpy(&x, &pattern, sizeof x);
  std::fill(result.begin(), result.end(), x);
}

// DDEXG adds to what result holds, so the sentinels cannot serve: qxcalc
// hands it zeros, and its rules say which positions it writes. Every
// position when the data kind is 2; the last one when the selector code is
// 3 or more; none when it refuses.
void mark_ddexg(const CalcRequest& request, int32_t returned,
                std::vector<bool>& written) {
  if (returned == qx::kRefused || written.empty()) return;
  if (request.dataKind == 2) written.assign(written.size(), true);
  if (qx::whole(request.param1[0]) >= 3) written.back() = true;
}

}  // namespace

Outcome run(const Routine& routine, const Job& job, const Bars& bars,
            const std::vector<float>* series) {
  const size_t count = bars.records.size();
  Outcome outcome;
  outcome.values.resize(count);
  outcome.written.assign(count, false);

  ExtRecord ext{};
  ext.extValue1 = job.ext_value1;
  ext.extValue2 = job.ext_value2;
  CalcRequest request{};
  request.barCount = static_cast<int32_t>(count);
  request.bars = bars.records.data();
  request.extData = &ext;
  request.dataKind = job.data_kind;
  request.result = outcome.values.data();
  request.param1Start = -1;
  const float** slots[] = {&request.param1, &request.param2, &request.param3,
                           &request.param4};
  size_t slot = 0;
  if (series) {
    request.param1Start = 0;
    request.param1 = series->data();
    slot = 1;
  }
  for (const float& number : job.numbers) *slots[slot++] = &number;

  if (job.indicator->reads_result) {
    outcome.returned = routine.compute(&request);
    mark_ddexg(request, outcome.returned, outcome.written);
  } else {
    // A position that no longer holds the sentinel was written. One that
    // still holds it was written only if the routine stored that very
    // value, and then a second call, on a result holding another sentinel,
    // stores it again: the routine's output depends on the request alone.
    fill(outcome.values, kFirstSentinel);
    outcome.returned = routine.compute(&request);
    bool ambiguous = false;
    for (size_t i = 0; i < count; ++i) {
      outcome.written[i] = bits(outcome.values[i]) != kFirstSentinel;
      ambiguous = ambiguous || !outcome.written[i];
    }
    if (ambiguous) {
      std::vector<float> second(count);
      fill(second, kSecondSentinel);
      request.result = second.data();
      routine.compute(&request);
      request.result = outcome.values.data();
      for (size_t i = 0; i < count; ++i)
        if (!outcome.written[i])
          outcome.written[i] = bits(second[i]) == kFirstSentinel;
    }
  }
  outcome.lookback = routine.lookback(&request);
  return outcome;
}

}  // namespace qxcalc
