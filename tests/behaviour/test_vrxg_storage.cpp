// VRXG's working storage: obtained only when a position will be written,
// sized by M and one block of positions rather than by the series,
// released on every path, a failure to obtain it refuses the request, and
// nothing that the storage held before the call reaches result.
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

#include "indicators/vrxg.h"
#include "tests/harness/request.h"

namespace qxtest {
namespace {

// What the storage holds when it is handed out, float k of the block.
enum class Pattern { kAscending, kDescending, kEven, kOdd, kNaN, kCount };

const char* pattern_name(Pattern p) {
  static const char* const names[] = {"ascending", "descending",
                                      "large at even floats",
                                      "large at odd floats", "NaN"};
  return names[static_cast<int>(p)];
}

float pattern_value(Pattern p, std::size_t k) {
  const float step = 1000.0f * static_cast<float>(k + 1);
  switch (p) {
    case Pattern::kAscending:
      return step;
    case Pattern::kDescending:
      return -step;
    case Pattern::kEven:
      return k % 2 == 0 ? 1e30f : -1e30f;
    case Pattern::kOdd:
      return k % 2 == 1 ? 1e30f : -1e30f;
    default:
      return std::numeric_limits<float>::quiet_NaN();
  }
}

struct Ledger {
  int obtained = 0, released = 0;
  std::size_t bytes = 0;
  bool fail = false;
  Pattern pattern = Pattern::kAscending;
};
thread_local Ledger* ledger = nullptr;

void* counting_obtain(std::size_t bytes) noexcept {
  ++ledger->obtained;
  ledger->bytes = bytes;
  if (ledger->fail) return nullptr;
  auto* block = static_cast<float*>(std::malloc(bytes));
  if (block != nullptr)
    for (std::size_t k = 0; k < bytes / sizeof(float); ++k)
      block[k] = pattern_value(ledger->pattern, k);
  return block;
}
void counting_release(void* block) noexcept {
  ++ledger->released;
  std::free(block);
}
constexpr qx::WorkingStorage kCounting{counting_obtain, counting_release};

int32_t crossing_with_counted_storage(Request& r) {
  return r.call_with([](const CalcRequest* request) {
    return qx::volume_ratio_crossing(request, qx::records_of(request),
                                     kCounting);
  });
}

TEST(VrxgStorage, ObtainedOnlyToWriteAndAlwaysReleased) {
  struct Case {
    int bars;
    float n, m;
    int32_t returned;
    int obtained;
    std::size_t bytes;  // two series of M (at least 1) + block floats
  } const cases[] = {
      {7, 2, 2, 4, 1, 8 * (2 + 5)},             // writes 2..6
      {2, 2, 2, 4, 0, 0},                       // nothing to write
      {7, 2, 3, -1, 0, 0},                      // refused
      {7, 0, 0, -1, 0, 0},                      // refused
      {3, 2, -5, -3, 1, 8 * (1 + 1)},           // writes position 2
      {20000, 26, 13, 39, 1, 8 * (13 + 4096)},  // one block of 4096
      {20000, 9000, 8999, 17999, 1, 8 * (8999 + 4096)},
  };
  for (const Case& c : cases) {
    Ledger counts;
    ledger = &counts;
    Request r(c.bars);
    r.number(1, c.n).number(2, c.m);
    EXPECT_EQ(crossing_with_counted_storage(r), c.returned);
    EXPECT_EQ(counts.obtained, c.obtained);
    EXPECT_EQ(counts.released, counts.obtained);
    if (c.obtained) {
      EXPECT_EQ(counts.bytes, c.bytes) << c.bars << " bars";
    }
  }
}

TEST(VrxgStorage, FailureRefusesAndWritesNothing) {
  Ledger counts;
  counts.fail = true;
  ledger = &counts;
  Request r(7);
  r.closes({10, 11, 10, 11, 10, 11, 10}).number(1, 2).number(2, 2);
  EXPECT_EQ(crossing_with_counted_storage(r), -1);
  EXPECT_EQ(counts.obtained, 1);
  EXPECT_EQ(counts.released, 0);
  r.expect_untouched();
}

TEST(VrxgStorage, NothingTheStorageHeldReachesResult) {
  // Period 2 over closes that rise and fall in turn: every window holds
  // one rising bar (volume u) and one falling bar (volume 100), so the
  // ratio is u: 35 at positions 2 .. 8 but -35 at 5 and 6. Whatever the
  // storage held, whichever part of it a position could read before it
  // was written, the result is the same.
  const std::vector<float> closes = {10, 11, 10, 11, 10, 11, 10, 11, 10};
  const std::vector<float> volumes = {35, 35, 100, 35, 100, -35, 100, 35, 100};
  Request ratios(9);
  ratios.closes(closes).volumes(volumes).number(1, 2);
  EXPECT_EQ(ratios.call(Export::VR), 1);
  for (int i = 2; i < 9; ++i)
    EXPECT_RESULT(ratios, i, i == 5 || i == 6 ? -35.0f : 35.0f);
  struct Expected {
    float m;
    int32_t returned;
    std::vector<float> signal;  // positions 2 .. 8
  } const expected[] = {
      // An average of 0 from position 2, signals from 3 on: 1 where the
      // ratio before is below 0 and this one 0 .. 70.
      {-1, 1, {0, 0, 0, 0, 0, 1, 0}},
      {-4, -2, {0, 0, 0, 0, 0, 1, 0}},
      // No average: nothing crosses.
      {0, 2, {0, 0, 0, 0, 0, 0, 0}},
      // Each ratio is its own average, never below it.
      {1, 3, {0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Expected& e : expected)
    for (int p = 0; p < static_cast<int>(Pattern::kCount); ++p) {
      const Pattern pattern = static_cast<Pattern>(p);
      SCOPED_TRACE(std::string("M ") + std::to_string(e.m) + ", storage " +
                   pattern_name(pattern));
      Ledger counts;
      counts.pattern = pattern;
      ledger = &counts;
      Request r(9);
      r.closes(closes).volumes(volumes).number(1, 2).number(2, e.m);
      EXPECT_EQ(crossing_with_counted_storage(r), e.returned);
      for (int k = 0; k < 7; ++k)
        EXPECT_RESULT(r, 2 + k, e.signal[static_cast<std::size_t>(k)]);
      r.expect_untouched_outside(2, 8);
    }
}

}  // namespace
}  // namespace qxtest
