// The 32-bit benchmark for the real module: loads QxFunc.dll (the path given
// as the first argument, else the one beside this program) with LoadLibrary,
// finds every export by its decorated name, and times every case of the
// workload as the native program does (routine names after the path time
// only those routines and the floors).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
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
  const auto wanted = [argc, argv](const qxbench::Case& c) {
    return qxbench::named_or_floor(c, argc > 2 ? argc - 2 : 0, argv + 2);
  };
  std::printf(
      "%s",
      qxbench::tables(cases, qxbench::measure(cases, pool, wanted)).c_str());
  return 0;
}
