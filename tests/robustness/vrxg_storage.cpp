// VRXG's working storage under failure and under stress. Over a grid of
// requests (refused ones, ones that write nothing, ones that write), made
// from several threads at once:
// - with a counting allocator the call gives the same bits as with the C
//   heap, and releases exactly the blocks it obtained, each once;
// - when the k-th block of the call cannot be obtained, for every k the call
//   reaches, it returns -1, writes nothing, changes nothing else of the
//   host's, and still releases every block it had obtained;
// - under AddressSanitizer, LeakSanitizer finds nothing left behind.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "indicators/vrxg.h"
#include "tests/harness/host_request.h"

#if defined(__SANITIZE_ADDRESS__)
#define QX_WITH_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QX_WITH_LSAN 1
#endif
#endif
#if defined(QX_WITH_LSAN)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// What one call did with its storage, per thread.
struct Ledger {
  int obtained = 0;     // obtain calls
  int fail_at = 0;      // the obtain call that fails (1-based), 0 for none
  int bad_release = 0;  // releases of a block that is not live
  std::vector<void*> live;
};
thread_local Ledger ledger;

// The block handed out holds a fixed pattern, unlike the C heap's leftovers:
// a call that read storage before writing it would differ from the heap's.
void* counting_obtain(std::size_t bytes) noexcept {
  if (++ledger.obtained == ledger.fail_at) return nullptr;
  auto* block = static_cast<float*>(std::malloc(bytes));
  if (block == nullptr) return nullptr;
  for (std::size_t k = 0; k < bytes / sizeof(float); ++k)
    block[k] = 1000.0f * static_cast<float>(k + 1);
  ledger.live.push_back(block);
  return block;
}

void counting_release(void* block) noexcept {
  for (std::size_t i = 0; i < ledger.live.size(); ++i)
    if (ledger.live[i] == block) {
      ledger.live.erase(ledger.live.begin() + static_cast<std::ptrdiff_t>(i));
      std::free(block);
      return;
    }
  ++ledger.bad_release;
}

void* heap_obtain(std::size_t bytes) noexcept { return std::malloc(bytes); }
void heap_release(void* block) noexcept { std::free(block); }

constexpr qx::WorkingStorage kCounting{counting_obtain, counting_release};
constexpr qx::WorkingStorage kHeap{heap_obtain, heap_release};

// The request for a grid point, on bars of closes 0 .. 6 (now and then a
// NaN) and whole-number volumes.
qxtest::HostRequest make_request(int count, float n, float m, uint32_t seed) {
  qxtest::HostRequest request(count);
  uint32_t state = seed;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  for (BarRecord& bar : request.bars) {
    bar.close = static_cast<float>(next() % 7);
    bar.volume = static_cast<float>(next() % 500);
    if (next() % 41 == 0) bar.close = __builtin_nanf("");
  }
  request.params[0] = std::vector<float>{n};
  request.params[1] = std::vector<float>{m};
  return request;
}

struct Call {
  int32_t returned;
  std::vector<float> result;
  bool inputs_kept;
};

Call call_with(const qxtest::HostRequest& request,
               const qx::WorkingStorage& storage) {
  const qxtest::HostLayout layout(request);
  const int32_t returned = qx::volume_ratio_crossing(
      layout.record(), qx::records_of(layout.record()), storage);
  return {returned, layout.result(), layout.inputs_unchanged()};
}

bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() &&
         (a.empty() ||
          std::memcmp(a.data(), b.data(), sizeof(float) * a.size()) == 0);
}

// Runs the whole grid; returns the number of faults found.
int run_grid(uint32_t seed, long* calls) {
  const int counts[] = {0, 1, 2, 3, 5, 8, 21, 64, 150};
  const float periods[] = {0.5f, 1.0f, 2.0f, 3.9f, 7.0f, 20.0f, 64.0f, 149.0f};
  int faults = 0;
  auto fault = [&faults](const char* what, int count, float n, float m) {
    std::fprintf(stderr, "barCount %d, N %g, M %g: %s\n", count, n, m, what);
    ++faults;
  };
  for (int count : counts)
    for (float n : periods) {
      const float lengths[] = {-3.0f, -1.0f, 0.0f, 1.0f, 2.0f, n, n + 1.0f};
      for (float m : lengths) {
        const qxtest::HostRequest request = make_request(count, n, m, seed);
        const Call reference = call_with(request, kHeap);

        ledger = Ledger{};
        const Call counted = call_with(request, kCounting);
        ++*calls;
        const int blocks = ledger.obtained;
        if (counted.returned != reference.returned ||
            !same_bits(counted.result, reference.result))
          fault("counting storage changed the outcome", count, n, m);
        if (!ledger.live.empty() || ledger.bad_release != 0)
          fault("storage not released exactly once", count, n, m);

        for (int k = 1; k <= blocks; ++k) {
          ledger = Ledger{};
          ledger.fail_at = k;
          const Call failing = call_with(request, kCounting);
          ++*calls;
          if (failing.returned != -1)
            fault("failed storage not refused", count, n, m);
          if (!same_bits(failing.result, request.result))
            fault("wrote result without its storage", count, n, m);
          if (!failing.inputs_kept)
            fault("changed the host's memory", count, n, m);
          if (!ledger.live.empty() || ledger.bad_release != 0)
            fault("storage not released after a failure", count, n, m);
        }
      }
    }
  return faults;
}

}  // namespace

int main(int argc, char** argv) {
  // --flush=begin: host buffers begin, instead of end, at an inaccessible
  // page.
  if (argc > 1 && std::strcmp(argv[1], "--flush=begin") == 0)
    qxtest::set_flush(qxtest::Flush::kBegin);
  constexpr int kThreads = 4;
  std::vector<int> faults(kThreads, 0);
  std::vector<long> calls(kThreads, 0);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < kThreads; ++t)
    threads.emplace_back([&faults, &calls, t] {
      for (uint32_t round = 0; round < 3; ++round)
        faults[t] +=
            run_grid(977u * static_cast<uint32_t>(t) + round, &calls[t]);
    });
  for (std::thread& thread : threads) thread.join();

  int total = 0;
  long made = 0;
  for (std::size_t t = 0; t < kThreads; ++t) {
    total += faults[t];
    made += calls[t];
  }
#if defined(QX_WITH_LSAN)
  if (__lsan_do_recoverable_leak_check() != 0) {
    std::fprintf(stderr, "LeakSanitizer found blocks left behind\n");
    ++total;
  }
#endif
  if (total != 0) return 1;
  std::printf("%ld VRXG calls with counting and failing storage: clean\n",
              made);
  return 0;
}
