// The live stream's cost per call: a push of a closed bar and an update of
// the forming one, on a stream that already holds 10,000 bars, against
// calling the routine once over all 10,000 bars. Prints a Markdown table.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "host/run.h"
#include "host/stream.h"

namespace {

using Clock = std::chrono::steady_clock;
// Bars fed to the stream before any timing starts, and also the length of the batch run, so both
// sides of the comparison cover the same history.
constexpr int kHeld = 10000;
constexpr int kCalls = 20000;
constexpr int kRepetitions = 5;

// The walk is kept in whole cents, so no rounding error builds up from bar to bar. The floor of
// 100 cents keeps every close at 1.00 or more and so every low at 0.75 or more. A fixed seed
// repeats the same bars in each run of a given build.
std::vector<BarRecord> random_walk(int count, uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> step(-50, 50), volume(100, 100000);
  std::vector<BarRecord> bars(static_cast<size_t>(count));
  int cents = 10000;
  for (BarRecord& bar : bars) {
    cents = std::max(100, cents + step(random));
    // Zeroes the fields that the lines below don't set.
    bar = BarRecord{};
    bar.close = static_cast<float>(cents / 100.0);
    bar.high = bar.close + 0.25f;
    bar.low = bar.close - 0.25f;
    bar.volume = static_cast<float>(volume(random));
  }
  return bars;
}

// Turns one period n into the parameters each indicator takes, with slots of `numbers` not named
// here left at their defaults. The divisions are integer ones: n = 26 gives CYOVAR the periods 6,
// 13, 19 and 26.
qxhost::StreamRequest request_of(const char* name, int n) {
  qxhost::StreamRequest r;
  r.indicator = qxhost::find_indicator(name);
  const std::string_view s = name;
  const auto f = [](int x) { return static_cast<float>(x); };
  if (s == "VRXG") {
    r.numbers[0] = f(n), r.numbers[1] = f(std::max(1, n / 2));
  } else if (s == "VOLXG") {
    r.numbers[0] = f(n), r.numbers[1] = 1, r.numbers[2] = 1.5f;
  } else if (s == "CYOVAR" || s == "KSTVAR") {
    r.numbers[0] = f(n / 4), r.numbers[1] = f(n / 2),
    r.numbers[2] = f(3 * n / 4), r.numbers[3] = f(n);
  } else if (s == "EMA") {
    r.numbers[1] = f(n);
  } else if (s == "DMA") {
    // For n = 10 this is 2 / 11, about 0.18: the weight an exponential smoothing over 10 bars
    // gives its newest value, which makes the row comparable with EMA's.
    r.numbers[1] = 2.0f / f(n + 1);
  } else if (s == "DDEXG") {
    r.numbers[0] = 1, r.numbers[1] = 0, r.data_kind = 2, r.ext_value1 = 0.5f;
  } else {
    r.numbers[0] = f(n);
  }
  return r;
}

// `body` has to make exactly `calls` calls itself, since the time of one run is divided by that
// number. Taking the minimum drops repetitions slowed by other work.
template <typename F>
double fastest_ns_per_call(int calls, F&& body) {
  double best = 1e300;
  for (int rep = 0; rep < kRepetitions; ++rep) {
    const auto start = Clock::now();
    body(rep);
    const std::chrono::duration<double, std::nano> took = Clock::now() - start;
    best = std::min(best, took.count() / calls);
  }
  return best;
}

// Nanoseconds per call: `push` and `update` handle one bar a call, while `batch` is a whole run
// over kHeld bars.
struct Row {
  double push, update, batch;
};

Row measure(const qxhost::StreamRequest& request,
            const std::vector<BarRecord>& bars) {
  std::string error;
  Row row{};
  // Each repetition starts from a stream holding the first kHeld bars.
  std::optional<qxhost::Stream> held = qxhost::Stream::make(request, error);
  if (!held) {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::exit(1);
  }
  for (int i = 0; i < kHeld; ++i) held->push(bars[static_cast<size_t>(i)]);
  std::optional<qxhost::Stream> stream;
  double best_push = 1e300;
  for (int rep = 0; rep < kRepetitions; ++rep) {
    // Copied before the clock starts. Without the reset, the second repetition would begin with
    // 30,000 bars held instead of 10,000.
    stream = held;
    const auto start = Clock::now();
    for (int i = 0; i < kCalls; ++i)
      stream->push(bars[static_cast<size_t>(kHeld + i)]);
    const std::chrono::duration<double, std::nano> took = Clock::now() - start;
    best_push = std::min(best_push, took.count() / kCalls);
  }
  row.push = best_push;
  // One fresh copy serves all the update repetitions, because updates revise the forming bar and
  // close none.
  stream = held;
  row.update = fastest_ns_per_call(kCalls, [&](int) {
    // The mask cycles through 1,024 bars, indices 10,000 to 11,023, so successive updates bring
    // different values.
    for (int i = 0; i < kCalls; ++i)
      stream->update(bars[static_cast<size_t>(kHeld + (i & 1023))]);
  });

  const qxhost::Routine routine =
      qxhost::find_routine(request.indicator->name, error);
  std::vector<float> series(static_cast<size_t>(kHeld)),
      result(static_cast<size_t>(kHeld));
  for (int i = 0; i < kHeld; ++i)
    series[static_cast<size_t>(i)] = bars[static_cast<size_t>(i)].close;
  const qxhost::RunRequest whole =
      qxhost::batch_request(request, bars.data(), kHeld, series.data());
  // Far fewer calls than kCalls, as each one covers all kHeld bars: 200,000 bars a repetition.
  constexpr int kBatches = 20;
  row.batch = fastest_ns_per_call(kBatches, [&](int) {
    for (int i = 0; i < kBatches; ++i)
      qxhost::run(routine, *request.indicator, whole, result.data(),
                  qxhost::Start::kAsGiven, nullptr);
  });
  return row;
}

}  // namespace

// argv[1]: when and where it runs ("2026-12-25, AMD EPYC ..."), for the
// section's first line.
int main(int argc, char** argv) {
  // The last push reads index kHeld + kCalls - 1, so the walk must be at least this long.
  const std::vector<BarRecord> bars = random_walk(kHeld + kCalls, 24);
  // The text spells out the bar counts, the repetitions and the parameters of request_of; a change
  // to any of them has to be made here too.
  std::printf(
      "\n## Live stream: ns per call\n\n"
      "One run of `build/bench-native/qxstream_bench` (%s, one core by\n"
      "`taskset`; `scripts/bench.sh` builds it with the `bench-native` preset\n"
      "and adds this section). A stream holding 10,000 bars of a random walk\n"
      "takes 20,000 pushes of closed bars, or 20,000 updates of its forming\n"
      "bar; each cell is the fastest of five repetitions, in ns per call,\n"
      "beside one call of the routine over the whole 10,000 bars. VRXG's M is\n"
      "N / 2, VOLXG's S 1 and K 1.5, the four periods of CYOVAR and KSTVAR\n"
      "N / 4, N / 2, 3N / 4 and N, DMA's weight 2 / (N + 1); DDEXG adds\n"
      "extValue1 with data kind 2. EMA and DMA carry their last value (one\n"
      "step a call); every other indicator calls its routine over the last\n"
      "window of bars, so that its cost grows with N and not with the bars so\n"
      "far.\n\n",
      argc > 1 ? argv[1] : "this machine");
  std::printf(
      "| Indicator | N | push ns | update ns | whole 10,000 bars ns | "
      "whole / push |\n|---|---|---|---|---|---|\n");
  for (const qxhost::Indicator& indicator : qxhost::indicators()) {
    const bool periodless = std::string_view(indicator.name) == "DDEXG";
    for (int n : {10, 26, 250}) {
      // request_of ignores n for DDEXG, so further periods would only repeat the same row.
      if (periodless && n != 10) continue;
      const qxhost::StreamRequest request = request_of(indicator.name, n);
      const Row row = measure(request, bars);
      std::printf("| %s | %s | %.0f | %.0f | %.0f | %.0f |\n", indicator.name,
                  periodless ? "-" : std::to_string(n).c_str(), row.push,
                  row.update, row.batch, row.batch / row.push);
      // Shows each row as soon as it is measured, even when stdout is a file or a pipe.
      std::fflush(stdout);
    }
  }
  return 0;
}
