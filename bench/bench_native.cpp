// The native benchmark: every case of the workload at every size (each
// figure on stderr), then the tables of ns per bar and ratios from that run
// on stdout. Routine names as arguments ("MTM VROC") time only those
// routines and the floors.
#include <cstdio>
#include <iterator>

#include "bench/workload.h"
#include "tests/harness/module.h"

int main(int argc, char** argv) {
  qxbench::Pool pool = qxbench::make_pool(
      qxbench::kSizes[std::size(qxbench::kSizes) - 1], 20261222);
  const std::vector<qxbench::Case> cases =
      qxbench::make_cases(pool, qxtest::resolve);
  const auto wanted = [argc, argv](const qxbench::Case& c) {
    return qxbench::named_or_floor(c, argc - 1, argv + 1);
  };
  std::printf(
      "%s",
      qxbench::tables(cases, qxbench::measure(cases, pool, wanted)).c_str());
  return 0;
}
