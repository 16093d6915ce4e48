// The 32-bit benchmark for the real module: loads QxFunc.dll (the path given
// as the first argument, else the one beside this program) with LoadLibrary,
// finds every export by its decorated name, and times every case of the
// workload with a plain loop: five batches of at least 50 ms each, the
// fastest batch's time per call.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <string>

#include "bench/workload.h"
#include "tests/harness/module.h"

namespace {

// The module given as the first argument, else the one beside this program.
void* load_module(int argc, char** argv) {
  const std::string path =
      argc > 1 ? std::string(argv[1]) : qxtest::module_beside_program();
  void* module = qxtest::load_module(path);
  std::fprintf(stderr, "timing %s\n", path.c_str());
  return module;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
      .count();
}

}  // namespace

int main(int argc, char** argv) {
  void* const module = load_module(argc, argv);
  auto resolve = [module](qxtest::Export id) {
    const qxtest::ExportFunction function = qxtest::resolve_in(module, id);
    if (function == nullptr) {
      std::fprintf(
          stderr, "export not found: %s\n",
          qxtest::decorated_name(qxtest::kExports[static_cast<int>(id)])
              .c_str());
      std::exit(2);
    }
    return function;
  };
  qxbench::Pool pool = qxbench::make_pool(
      qxbench::kSizes[std::size(qxbench::kSizes) - 1], 20261222);
  const std::vector<qxbench::Case> cases = qxbench::make_cases(pool, resolve);
  std::vector<qxbench::Measurement> measurements;
  for (size_t k = 0; k < cases.size(); ++k) {
    for (int size : qxbench::kSizes) {
      const qxbench::Case& c = cases[k];
      if (!qxbench::measured(c, size)) continue;
      int64_t rep = 0;
      c.run(qxbench::slice_offset(pool, size, rep++), size);  // warm-up
      double batches[5];
      for (double& per_call : batches) {
        const auto start = std::chrono::steady_clock::now();
        int64_t calls = 0;
        do {
          c.run(qxbench::slice_offset(pool, size, rep++), size);
          ++calls;
        } while (seconds_since(start) < 0.05);
        per_call = seconds_since(start) / static_cast<double>(calls);
      }
      // The fastest batch: on a shared machine, interference only ever
      // adds time.
      const double ns_per_bar =
          *std::min_element(batches, batches + 5) * 1e9 / size;
      std::fprintf(stderr, "%-18s %-14s %8d bars %10.2f ns/bar\n",
                   c.routine.c_str(), c.params.c_str(), size, ns_per_bar);
      measurements.push_back({static_cast<int>(k), size, ns_per_bar});
    }
  }
  std::printf("%s", qxbench::tables(cases, measurements).c_str());
  return 0;
}
