// The native benchmark: every case of the workload at every size with
// Google Benchmark (its report on stderr), then the tables of ns per bar and
// ratios from that run on stdout.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include "bench/workload.h"
#include "tests/harness/module.h"

namespace {

// Collects each benchmark's time per bar alongside the usual console output.
class Collector : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      // The fastest repetition: on a shared machine, interference only ever
      // adds time.
      if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "min")
        continue;
      const std::string name = run.run_name.function_name;
      int index = 0, size = 0;
      if (std::sscanf(name.c_str(), "%d/%d", &index, &size) != 2) continue;
      // Per iteration, in the run's time unit.
      const double seconds = run.GetAdjustedRealTime() /
                             benchmark::GetTimeUnitMultiplier(run.time_unit);
      measurements.push_back({index, size, seconds * 1e9 / size});
    }
  }
  std::vector<qxbench::Measurement> measurements;
};

}  // namespace

int main(int argc, char** argv) {
  qxbench::Pool pool = qxbench::make_pool(
      qxbench::kSizes[std::size(qxbench::kSizes) - 1], 20261222);
  const std::vector<qxbench::Case> cases =
      qxbench::make_cases(pool, qxtest::resolve);
  for (size_t k = 0; k < cases.size(); ++k) {
    for (int size : qxbench::kSizes) {
      const qxbench::Case* c = &cases[k];
      if (!qxbench::measured(*c, size)) continue;
      const std::string name = std::to_string(k) + "/" + std::to_string(size) +
                               " " + c->routine + " " + c->params;
      benchmark::RegisterBenchmark(
          name.c_str(),
          [c, size, &pool](benchmark::State& state) {
            int64_t rep = 0;
            for (auto _ : state) {
              c->run(qxbench::slice_offset(pool, size, rep++), size);
              benchmark::ClobberMemory();
            }
          })
          ->Unit(benchmark::kMicrosecond)
          ->MinTime(0.05)
          ->Repetitions(5)
          ->ComputeStatistics("min",
                              [](const std::vector<double>& v) {
                                return *std::min_element(v.begin(), v.end());
                              })
          ->ReportAggregatesOnly(true);
    }
  }
  benchmark::Initialize(&argc, argv);
  // The console output goes to stderr, the tables alone to stdout.
  Collector collector;
  collector.SetOutputStream(&std::cerr);
  collector.SetErrorStream(&std::cerr);
  benchmark::RunSpecifiedBenchmarks(&collector);
  benchmark::Shutdown();
  std::printf("%s", qxbench::tables(cases, collector.measurements).c_str());
  return 0;
}
