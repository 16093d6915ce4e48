// VRXG's working storage: obtained only when a position will be written,
// sized by M and one block of positions rather than by the series, released
// on every path, and a failure to obtain it refuses the request.
#include <gtest/gtest.h>

#include <cstdlib>

#include "indicators/vrxg.h"
#include "tests/request.h"

namespace qxtest {
namespace {

struct Ledger {
  int obtained = 0, released = 0;
  std::size_t bytes = 0;
};
thread_local Ledger* ledger = nullptr;
thread_local bool fail_next = false;

void* counting_obtain(std::size_t bytes) noexcept {
  ++ledger->obtained;
  ledger->bytes = bytes;
  if (fail_next) return nullptr;
  return std::malloc(bytes);
}
void counting_release(void* block) noexcept {
  ++ledger->released;
  std::free(block);
}
constexpr qx::WorkingStorage kCounting{counting_obtain, counting_release};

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
    fail_next = false;
    Request r(c.bars);
    r.number(1, c.n).number(2, c.m);
    r.refresh_for_direct_call();
    EXPECT_EQ(qx::volume_ratio_crossing(&r.raw(), kCounting), c.returned);
    EXPECT_EQ(counts.obtained, c.obtained);
    EXPECT_EQ(counts.released, counts.obtained);
    if (c.obtained) {
      EXPECT_EQ(counts.bytes, c.bytes) << c.bars << " bars";
    }
  }
}

TEST(VrxgStorage, FailureRefusesAndWritesNothing) {
  Ledger counts;
  ledger = &counts;
  fail_next = true;
  Request r(7);
  r.closes({10, 11, 10, 11, 10, 11, 10}).number(1, 2).number(2, 2);
  r.refresh_for_direct_call();
  EXPECT_EQ(qx::volume_ratio_crossing(&r.raw(), kCounting), -1);
  EXPECT_EQ(counts.obtained, 1);
  EXPECT_EQ(counts.released, 0);
  r.expect_untouched();
  fail_next = false;
}

}  // namespace
}  // namespace qxtest
