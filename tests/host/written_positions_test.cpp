// The positions that the host layer reports written, from each indicator's
// rule and one call, against the positions that two calls over different
// starting contents show, on random requests of every indicator: accepted
// and refused ones, bars with zeros, negative values and NaNs.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "host/indicators.h"
#include "host/module.h"
#include "host/run.h"

namespace {

using qxhost::RunRequest;
using qxhost::Slot;

// Signalling NaNs: a routine that adds to one (DDEXG) stores a quiet NaN,
// so that every store changes the bits.
constexpr uint32_t kFirst = 0x7FA5A5A5u;
constexpr uint32_t kSecond = 0x7FA5A5A4u;

// A position was written when a call changed it from either start; a
// routine that stores the very bits of one start stores other bits than
// those of the other.
std::vector<uint8_t> written_by_two_calls(const qxhost::Routine& routine,
                                          const qxhost::Indicator& indicator,
                                          const RunRequest& request) {
  const size_t count = static_cast<size_t>(std::max(request.count, 0));
  std::vector<uint8_t> written(count, 0);
  for (const uint32_t start : {kFirst, kSecond}) {
    std::vector<float> result(count, std::bit_cast<float>(start));
    qxhost::run(routine, indicator, request, result.data(),
                qxhost::Start::kAsGiven, nullptr);
    for (size_t i = 0; i < count; ++i)
      written[i] |= std::bit_cast<uint32_t>(result[i]) != start;
  }
  return written;
}

class RandomRequests {
 public:
  explicit RandomRequests(uint32_t seed) : random_(seed) {}

  float value() {
    switch (pick(10)) {
      case 0:
        return 0.0f;
      case 1:
        return -static_cast<float>(pick(50));
      case 2:
        return std::bit_cast<float>(0x7FC00000u | pick(4));
      default:
        return static_cast<float>(pick(1000)) / 8.0f;
    }
  }

  // Periods around the number of bars, fractions and NaNs among them.
  float parameter(int count) {
    switch (pick(12)) {
      case 0:
        return std::bit_cast<float>(0x7FC00000u);
      case 1:
        return -static_cast<float>(pick(6));
      case 2:
        return static_cast<float>(pick(40)) / 4.0f;
      case 3:
        return 3e9f;
      default:
        return static_cast<float>(pick(static_cast<uint32_t>(count) + 6));
    }
  }

  // A request for `indicator`: mostly its own slots, sometimes one more or
  // one less, bars of every kind.
  // The bars as records, or as columns (one of them sometimes absent, which
  // reads as 0 in every bar).
  RunRequest make(const qxhost::Indicator& indicator,
                  std::vector<BarRecord>& bars,
                  std::vector<float> (&columns)[4],
                  std::vector<float>& series) {
    RunRequest request;
    request.count = static_cast<int32_t>(pick(30));
    bars.resize(static_cast<size_t>(request.count));
    series.resize(bars.size());
    for (BarRecord& bar : bars) {
      bar.high = value();
      bar.low = value();
      bar.close = value();
      bar.volume = value();
    }
    for (float& x : series) x = value();
    request.bars = bars.data();
    if (pick(4) == 0) {
      for (std::vector<float>& column : columns) column.clear();
      for (const BarRecord& bar : bars) {
        columns[0].push_back(bar.high);
        columns[1].push_back(bar.low);
        columns[2].push_back(bar.close);
        columns[3].push_back(bar.volume);
      }
      const float* data[4];
      for (size_t k = 0; k < 4; ++k)
        data[k] = pick(6) == 0 ? nullptr : columns[k].data();
      request.bars = nullptr;
      request.columns = {data[0], data[1], data[2], data[3]};
    }
    int slots = indicator.slots;
    if (pick(8) == 0) slots += pick(2) == 0 ? 1 : -1;
    for (int k = 0; k < std::min(slots, 4); ++k)
      request.params[static_cast<size_t>(k)] =
          Slot::of(parameter(request.count));
    // Four periods are taken only strictly increasing.
    if (slots == 4 && pick(2) == 0) {
      float period = static_cast<float>(pick(4));
      for (Slot& slot : request.params) {
        slot = Slot::of(period);
        period += static_cast<float>(1 + pick(4));
      }
    }
    // EMA and DMA smooth a series; the others read element 0 of one.
    const bool as_series =
        indicator.series_first ? pick(8) != 0 : pick(16) == 0;
    if (as_series && request.params[0].present() && !series.empty()) {
      series[0] = request.params[0].number;
      request.params[0] = Slot::of_series(series.data());
    }
    // param1Start says whether param1 is a series; a number marked as one
    // is no request a host makes.
    if (pick(8) == 0)
      request.param1_start = request.params[0].kind == Slot::Kind::kSeries
                                 ? static_cast<int32_t>(pick(5)) - 2
                                 : -1 - static_cast<int32_t>(pick(2));
    request.data_kind = static_cast<int32_t>(pick(4));
    request.ext_value1 = value();
    request.ext_value2 = value();
    return request;
  }

 private:
  uint32_t pick(uint32_t n) {
    return std::uniform_int_distribution<uint32_t>(0, n - 1)(random_);
  }
  std::mt19937 random_;
};

TEST(WrittenPositions, RuleGivesWhatTwoCallsShowForEveryIndicator) {
  RandomRequests random(20261225);
  for (const qxhost::Indicator& indicator : qxhost::indicators()) {
    std::string error;
    const qxhost::Routine routine = qxhost::find_routine(indicator.name, error);
    ASSERT_TRUE(error.empty()) << error;
    int accepted = 0, with_gaps = 0;
    for (int trial = 0; trial < 4000; ++trial) {
      std::vector<BarRecord> bars;
      std::vector<float> columns[4];
      std::vector<float> series;
      const RunRequest request = random.make(indicator, bars, columns, series);
      const size_t count = bars.size();
      const std::vector<uint8_t> expected =
          written_by_two_calls(routine, indicator, request);
      // Started from other bits, result ends as it ends from the sentinel
      // everywhere: the host layer fills only what the routine leaves.
      std::vector<float> result(count, std::bit_cast<float>(kFirst));
      std::vector<uint8_t> mask(count, 7);
      const qxhost::Outcome outcome =
          qxhost::run(routine, indicator, request, result.data(),
                      qxhost::Start::kSentinel, mask.data());
      ASSERT_EQ(mask, expected) << indicator.name << " trial " << trial;
      std::vector<float> from_sentinel(
          count, std::bit_cast<float>(qxhost::kFirstSentinel));
      std::vector<int32_t> gaps_as_given;
      qxhost::run(routine, indicator, request, from_sentinel.data(),
                  qxhost::Start::kAsGiven, nullptr, &gaps_as_given);
      std::vector<float> without_mask(count, std::bit_cast<float>(kSecond));
      std::vector<int32_t> gaps_from_sentinel;
      qxhost::run(routine, indicator, request, without_mask.data(),
                  qxhost::Start::kSentinel, nullptr, &gaps_from_sentinel);
      for (size_t i = 0; i < count; ++i) {
        const uint32_t want = std::bit_cast<uint32_t>(from_sentinel[i]);
        ASSERT_EQ(std::bit_cast<uint32_t>(result[i]), want)
            << indicator.name << " trial " << trial << " at " << i;
        ASSERT_EQ(std::bit_cast<uint32_t>(without_mask[i]), want)
            << indicator.name << " trial " << trial << " at " << i;
      }
      // The range alone: every written position in it, and every one of it
      // written unless the rule leaves gaps.
      const qxhost::Written& range = outcome.written;
      for (size_t i = 0; i < count; ++i) {
        const bool inside = static_cast<int64_t>(i) >= range.first &&
                            static_cast<int64_t>(i) <= range.last;
        ASSERT_TRUE(inside || !expected[i]) << indicator.name << " at " << i;
        ASSERT_TRUE(!inside || range.gaps || expected[i])
            << indicator.name << " at " << i;
      }
      // The gaps listed: the positions of the range left unwritten.
      std::vector<int32_t> unwritten;
      for (int64_t i = range.first; i <= range.last; ++i)
        if (!expected[static_cast<size_t>(i)])
          unwritten.push_back(static_cast<int32_t>(i));
      ASSERT_EQ(gaps_as_given, unwritten)
          << indicator.name << " trial " << trial;
      ASSERT_EQ(gaps_from_sentinel, unwritten)
          << indicator.name << " trial " << trial;
      ASSERT_EQ(outcome.refused(), range.empty() && outcome.refused());
      accepted += !outcome.refused() && !range.empty();
      with_gaps += range.gaps && mask != std::vector<uint8_t>(count, 0) &&
                   std::count(mask.begin() + range.first,
                              mask.begin() + range.last + 1, 0) > 0;
    }
    // The random requests reach written positions, and for the rules that
    // leave gaps, gaps.
    EXPECT_GT(accepted, 300) << indicator.name;
    if (indicator.gaps.field != 0) {
      EXPECT_GT(with_gaps, 20) << indicator.name;
    }
  }
}

}  // namespace
