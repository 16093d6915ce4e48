// The one loader of QxFunc.dll for the tests and the benchmarks: LoadLibrary
// and the decorated names, as the host finds the module.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "tests/harness/module.h"

namespace qxtest {

void* load_module(const std::string& path) {
  HMODULE h = LoadLibraryA(path.c_str());
  if (h == nullptr) {
    std::fprintf(stderr, "cannot load %s\n", path.c_str());
    std::exit(2);
  }
  return reinterpret_cast<void*>(h);
}

ExportFunction resolve_in(void* module, Export id) {
  const std::string name = decorated_name(kExports[static_cast<int>(id)]);
  FARPROC address = GetProcAddress(static_cast<HMODULE>(module), name.c_str());
  return reinterpret_cast<ExportFunction>(reinterpret_cast<void*>(address));
}

std::string module_beside_program() {
  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  while (length > 0 && path[length - 1] != '\\' && path[length - 1] != '/')
    --length;
#if defined(QX_TEST_DLL)
  return std::string(path, length) + QX_TEST_DLL;  // another build of it
#else
  return std::string(path, length) + "QxFunc.dll";
#endif
}

void* module_handle() {
  static void* const handle = load_module(module_beside_program());
  return handle;
}

ExportFunction resolve(Export id) { return resolve_in(module_handle(), id); }

}  // namespace qxtest
