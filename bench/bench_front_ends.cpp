// qxcalc's compute phase (the jobs run over bars already read, as
// run_jobs runs them: result and written positions for every job) beside
// the export called directly over the same records in the same process.
// Prints one tab-separated line per case and size for bench/front_ends.py:
//   indicator words, bars, routine ns per bar, qxcalc ns per bar
// Each figure is the fastest of a few batches, the two alternating; the
// allocator is set up as qxcalc sets it.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "host/indicators.h"
#include "host/module.h"
#include "tools/qxcalc/run.h"
#include "tools/qxcalc/tool.h"

namespace {

struct Case {
  const char* words;
  const char* name;
  std::vector<float> numbers;
  bool close_series;
};

qxreader::Bars random_walk(size_t count) {
  std::mt19937 engine(2016);
  std::normal_distribution<double> step(0.0, 0.5);
  std::uniform_int_distribution<int> volume(1, 1000000);
  qxreader::Bars bars;
  bars.records.resize(count);
  bars.series.resize(1);
  bars.series[0].resize(count);
  double close = 1000.0;
  for (size_t i = 0; i < count; ++i) {
    close = std::max(1.0, close + step(engine));
    BarRecord& bar = bars.records[i];
    bar.close = static_cast<float>(std::round(close * 100.0) / 100.0);
    bar.high = bar.close + 1.0f;
    bar.low = bar.close - 1.0f;
    bar.volume = static_cast<float>(volume(engine));
    bars.series[0][i] = bar.close;
  }
  return bars;
}

double seconds_since(std::chrono::steady_clock::time_point begin) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin)
      .count();
}

}  // namespace

int main(int argc, char** argv) {
  qxcalc::keep_freed_blocks();  // as qxcalc runs
  const int repetitions = argc > 1 ? std::atoi(argv[1]) : 5;
  const std::vector<Case> cases = {
      {"MTM 10", "MTM", {10.0f}, false},
      {"EMA 12", "EMA", {12.0f}, true},
      {"VR 26", "VR", {26.0f}, false},
  };
  for (const size_t count :
       {size_t{1000}, size_t{100000}, size_t{1000000}, size_t{10000000}}) {
    const qxreader::Bars bars = random_walk(count);
    const int calls = static_cast<int>(std::max<size_t>(1, 20000000 / count));
    for (const Case& c : cases) {
      const qxhost::Indicator* indicator = qxhost::find_indicator(c.name);
      std::string error;
      const qxhost::Routine routine = qxhost::find_routine(c.name, error);
      if (!indicator || !routine.compute) {
        std::fprintf(stderr, "%s: %s\n", c.name, error.c_str());
        return 1;
      }
      qxcalc::Job job;
      job.indicator = indicator;
      job.label = c.words;
      job.numbers = c.numbers;
      if (c.close_series) job.series_column = "close";

      std::vector<float> result(count, std::numeric_limits<float>::quiet_NaN());
      const ExtRecord ext{};
      CalcRequest direct{};
      direct.barCount = static_cast<int32_t>(count);
      direct.bars = bars.records.data();
      direct.extData = &ext;
      direct.result = result.data();
      direct.param1Start = c.close_series ? 0 : -1;
      const float number = c.numbers[0];
      if (c.close_series) {
        direct.param1 = bars.series[0].data();
        direct.param2 = &number;
      } else {
        direct.param1 = &number;
      }

      double best_routine = 1e300, best_front = 1e300;
      for (int r = 0; r < repetitions; ++r) {
        auto begin = std::chrono::steady_clock::now();
        for (int k = 0; k < calls; ++k) routine.compute(&direct);
        best_routine = std::min(best_routine, seconds_since(begin));
        begin = std::chrono::steady_clock::now();
        for (int k = 0; k < calls; ++k) {
          std::string refusal;
          const std::vector<qxcalc::JobOutcome> outcomes =
              qxcalc::run_jobs({routine}, {job}, bars, refusal);
          if (!refusal.empty()) {
            std::fprintf(stderr, "%s\n", refusal.c_str());
            return 1;
          }
        }
        best_front = std::min(best_front, seconds_since(begin));
      }
      const double per_bar =
          1e9 / (static_cast<double>(calls) * static_cast<double>(count));
      std::printf("%s\t%zu\t%.4f\t%.4f\n", c.words, count,
                  best_routine * per_bar, best_front * per_bar);
      std::fflush(stdout);
    }
  }
  return 0;
}
