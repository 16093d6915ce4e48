// Many live streams at once, one per symbol and indicator, each fed on its
// own thread while the others run, must end with the same bits, return
// values and saved state as the same streams fed one after another on one
// thread: streams share nothing.
//
// Built natively in the behaviour suite and under ThreadSanitizer by the
// tsan preset.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/stream.h"

namespace {

constexpr int kSymbols = 3;
constexpr int kCalls = 600;

struct Case {
  const char* name;
  std::vector<float> numbers;
  int32_t data_kind = 0;
};

const Case kCases[] = {
    {"MTM", {10}},
    {"VROC", {12}},
    {"VR", {26}},
    {"VRXG", {26, 6}},
    {"VOLXG", {5, -2, 1.5f}},
    {"CYOVAR", {5, 10, 20, 30}},
    {"KSTVAR", {5, 10, 20, 30}},
    {"DMKI", {14}},
    {"EMA", {0, 50}},
    {"DMA", {0, 0.2f}},
    {"DDEXG", {7, 0}, 1},
};

// Call k of symbol s: a bar of its own random walk, a push or an update.
BarRecord bar_of(int symbol, int k, bool& push) {
  uint32_t state = static_cast<uint32_t>(symbol * 7919 + k) * 2654435761u;
  auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return static_cast<int>((state >> 16) % 9) - 4;
  };
  BarRecord b{};
  b.close = 50.0f + static_cast<float>(symbol) + static_cast<float>(next());
  b.high = b.close + static_cast<float>(next() + 5) * 0.5f;
  b.low = b.close - static_cast<float>(next() + 5) * 0.5f;
  b.volume = static_cast<float>(1000 + 97 * next());
  push = next() >= 0;
  return b;
}

struct Outcome {
  std::vector<float> values;
  int32_t returned = 0;
  std::vector<uint8_t> state;
};

std::optional<Outcome> feed(const Case& c, int symbol) {
  qxhost::StreamRequest request;
  request.indicator = qxhost::find_indicator(c.name);
  for (std::size_t k = 0; k < c.numbers.size(); ++k)
    request.numbers[k] = c.numbers[k];
  request.data_kind = c.data_kind;
  std::string error;
  std::optional<qxhost::Stream> stream = qxhost::Stream::make(request, error);
  if (!stream) {
    std::fprintf(stderr, "%s: %s\n", c.name, error.c_str());
    return std::nullopt;
  }
  for (int k = 0; k < kCalls; ++k) {
    bool push = false;
    const BarRecord bar = bar_of(symbol, k, push);
    push ? stream->push(bar) : stream->update(bar);
  }
  return Outcome{{stream->values().begin(), stream->values().end()},
                 stream->returned(),
                 stream->save()};
}

bool same(const Outcome& a, const Outcome& b) {
  return a.returned == b.returned && a.state == b.state &&
         a.values.size() == b.values.size() &&
         std::memcmp(a.values.data(), b.values.data(),
                     a.values.size() * sizeof(float)) == 0;
}

}  // namespace

int main() {
  std::vector<std::pair<const Case*, int>> jobs;
  for (const Case& c : kCases)
    for (int s = 0; s < kSymbols; ++s) jobs.emplace_back(&c, s);

  std::vector<Outcome> expected;
  for (const auto& [c, s] : jobs) {
    std::optional<Outcome> o = feed(*c, s);
    if (!o) return 1;
    expected.push_back(std::move(*o));
  }

  std::vector<std::optional<Outcome>> got(jobs.size());
  std::atomic<std::size_t> ready{0};
  std::vector<std::thread> threads;
  for (std::size_t j = 0; j < jobs.size(); ++j)
    threads.emplace_back([&, j] {
      ready.fetch_add(1);
      while (ready.load() < jobs.size()) std::this_thread::yield();
      got[j] = feed(*jobs[j].first, jobs[j].second);
    });
  for (std::thread& thread : threads) thread.join();

  int mismatches = 0;
  for (std::size_t j = 0; j < jobs.size(); ++j)
    if (!got[j] || !same(*got[j], expected[j])) {
      std::fprintf(stderr, "%s of symbol %d differs from one thread's\n",
                   jobs[j].first->name, jobs[j].second);
      ++mismatches;
    }
  if (mismatches != 0) return 1;
  std::printf("%zu streams on their own threads: same bits as one thread\n",
              jobs.size());
  return 0;
}
