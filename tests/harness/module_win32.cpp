// QxFunc.dll for the tests and the benchmarks, through the host layer's
// loader: LoadLibrary and the decorated names, as the host finds the module.
#include <cstdio>
#include <cstdlib>

#include "host/module.h"
#include "tests/harness/module.h"

namespace qxtest {

void* load_module(const std::string& path) {
  std::string error;
  void* module = qxhost::load_module(path, error);
  if (module == nullptr) {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::exit(2);
  }
  return module;
}

ExportFunction resolve_in(void* module, Export id) {
  std::string error;
  return qxhost::find_export(
      module, decorated_name(kExports[static_cast<int>(id)]), error);
}

// QX_TEST_DLL names the build under test: QxFunc.dll, or another build.
std::string module_beside_program() {
  return qxhost::beside_program(QX_TEST_DLL);
}

void* module_handle() {
  static void* const handle = load_module(module_beside_program());
  return handle;
}

ExportFunction resolve(Export id) { return resolve_in(module_handle(), id); }

}  // namespace qxtest
