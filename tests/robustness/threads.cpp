// Many threads calling every export at once, each into its own result
// buffer, must give the same return values and the same bits as the same
// calls made one after another on one thread. The bars and parameters are
// shared by all threads, as a host shares its series between charts.
//
// Built natively in the behaviour suite and under ThreadSanitizer by the
// tsan preset.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/harness/host_request.h"
#include "tests/harness/module.h"

namespace {

using qxtest::Export;
using qxtest::ExportInfo;
using qxtest::HostLayout;
using qxtest::HostRequest;

constexpr int kBars = 160;
constexpr int kThreads = 8;
constexpr int kRounds = 40;

// Deterministic bars: a wandering close with ties, rises and falls.
struct Series {
  std::vector<BarRecord> bars = std::vector<BarRecord>(kBars);
  std::vector<float> input = std::vector<float>(kBars);

  Series() {
    uint32_t state = 12345u;
    auto next = [&state] {
      state = state * 1103515245u + 12345u;
      return static_cast<int>((state >> 16) % 9) - 4;
    };
    float close = 50.0f;
    for (int i = 0; i < kBars; ++i) {
      BarRecord& b = bars[static_cast<std::size_t>(i)];
      b = qxtest::junk_bar();
      close += static_cast<float>(next()) * 0.25f;
      b.close = close;
      b.high = close + static_cast<float>(next() + 5) * 0.5f;
      b.low = close - static_cast<float>(next() + 5) * 0.5f;
      b.volume = static_cast<float>(1000 + 97 * next() + 13 * (i % 7));
      input[static_cast<std::size_t>(i)] =
          close * 0.5f + static_cast<float>(i % 3);
    }
  }
};

// One call: an export and its request, laid out once; every call of it
// shares the bars, parameters and extended data of that layout.
struct Job {
  const ExportInfo* target;
  HostRequest request;
  HostLayout layout;
};

std::vector<Job> make_jobs(const Series& s) {
  std::vector<Job> jobs;
  auto add = [&](const char* name, int32_t start, std::vector<float> p1,
                 float p2, float p3, float p4, int present, int32_t kind = 0) {
    for (const ExportInfo& e : qxtest::kExports) {
      if (std::strcmp(e.name, name) != 0) continue;
      HostRequest r(kBars);
      r.bars = s.bars;
      // The host's content on entry, read by DDEXG.
      r.result.assign(kBars, 10.0f);
      r.ext.extValue1 = 2.5f;
      r.ext.extValue2 = -0.75f;
      r.param1_start = start;
      r.data_kind = kind;
      r.params[0] = std::move(p1);
      const float rest[3] = {p2, p3, p4};
      for (int k = 1; k < present; ++k)
        r.params[static_cast<std::size_t>(k)] = std::vector<float>{rest[k - 1]};
      HostLayout layout(r);
      jobs.push_back({&e, std::move(r), std::move(layout)});
    }
  };
  for (const char* name : {"MTM", "VROC", "VR", "DMKI"}) {
    add(name, -1, {10.0f}, 0, 0, 0, 1);
    add(name, -1, {1.5f}, 0, 0, 0, 1);
  }
  add("VRXG", -1, {12.0f}, 5.0f, 0, 0, 2);
  add("VRXG", -1, {6.0f}, -2.0f, 0, 0, 2);
  add("VOLXG", -1, {10.0f}, 2.0f, 1.2f, 0, 3);
  add("VOLXG", -1, {8.0f}, -3.0f, 0.9f, 0, 3);
  add("CYOVAR", -1, {3.0f}, 6.0f, 9.0f, 12.0f, 4);
  add("KSTVAR", -1, {0.0f}, 4.0f, 8.0f, 30.0f, 4);
  add("EMA", 0, s.input, 9.0f, 0, 0, 2);
  add("DMA", 0, s.input, 0.3f, 0, 0, 2);
  add("DMA", 3, s.input, 1.5f, 0, 0, 2);
  add("DDEXG", -1, {1.0f}, 3.0f, 0, 0, 2, 2);
  add("DDEXG", -1, {2.0f}, 3.0f, 0, 0, 2, 2);
  add("DDEXG", -1, {5.0f}, 3.0f, 0, 0, 2, 1);
  // Every look-back query, on the first request of each shape.
  for (const ExportInfo& e : qxtest::kExports)
    if (std::strstr(e.name, "_CALC_PREV") != nullptr) {
      add(e.name, -1, {14.0f}, 6.0f, 0, 0, 2);
      add(e.name, 0, s.input, 3.0f, 0, 0, 1);
    }
  return jobs;
}

struct JobResult {
  int32_t returned = 0;
  std::vector<float> result;
  bool inputs_kept = true;
};

JobResult run(const Job& job) {
  const HostLayout call = job.layout.sharing_inputs(job.request);
  JobResult out;
  out.returned = qxtest::resolve(job.target->id)(call.record());
  out.result = call.result();
  out.inputs_kept = call.inputs_unchanged();
  return out;
}

bool same(const JobResult& a, const JobResult& b) {
  return a.returned == b.returned && a.inputs_kept && b.inputs_kept &&
         std::memcmp(a.result.data(), b.result.data(),
                     sizeof(float) * a.result.size()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  // --flush=begin: host buffers begin, instead of end, at an inaccessible
  // page.
  if (argc > 1 && std::strcmp(argv[1], "--flush=begin") == 0)
    qxtest::set_flush(qxtest::Flush::kBegin);
  const Series series;
  const std::vector<Job> jobs = make_jobs(series);
  std::vector<JobResult> expected;
  for (const Job& job : jobs) {
    expected.push_back(run(job));
    // Each routine's call must do some work, or the comparison proves
    // nothing.
    const std::vector<float>& written = expected.back().result;
    if (std::strstr(job.target->name, "_CALC_PREV") == nullptr &&
        std::all_of(written.begin(), written.end(),
                    [](float x) { return x == 10.0f; })) {
      std::fprintf(stderr, "%s wrote nothing\n", job.target->name);
      return 1;
    }
  }

  std::atomic<int> ready{0};
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      ready.fetch_add(1);
      while (ready.load() < kThreads) std::this_thread::yield();
      for (int round = 0; round < kRounds; ++round)
        // Each thread walks the jobs from its own starting point, so that
        // different exports overlap in time.
        for (std::size_t k = 0; k < jobs.size(); ++k) {
          const std::size_t j =
              (k + static_cast<std::size_t>(t) * 5) % jobs.size();
          if (!same(run(jobs[j]), expected[j])) {
            std::fprintf(stderr,
                         "thread %d: %s differs from the sequential call\n", t,
                         jobs[j].target->name);
            mismatches.fetch_add(1);
          }
        }
    });
  for (std::thread& thread : threads) thread.join();

  int covered = 0;
  for (const ExportInfo& e : qxtest::kExports)
    for (const Job& job : jobs)
      if (job.target == &e) {
        ++covered;
        break;
      }
  if (covered != static_cast<int>(std::size(qxtest::kExports))) {
    std::fprintf(stderr, "only %d exports exercised\n", covered);
    return 1;
  }
  if (mismatches.load() != 0) return 1;
  std::printf("%zu calls on %d threads, %d rounds: same bits as sequential\n",
              jobs.size(), kThreads, kRounds);
  return 0;
}
