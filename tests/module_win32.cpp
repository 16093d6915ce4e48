// Loads QxFunc.dll (or the DLL that QX_TEST_DLL names) from the folder of
// the test program, once, and resolves every export by its decorated name.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "tests/module.h"

namespace qxtest {

HMODULE module_handle() {
  static const HMODULE handle = [] {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    while (length > 0 && path[length - 1] != '\\' && path[length - 1] != '/')
      --length;
    path[length] = '\0';
#if defined(QX_TEST_DLL)
    std::string dll = std::string(path) + QX_TEST_DLL;
#else
    std::string dll = std::string(path) + "QxFunc.dll";
#endif
    HMODULE h = LoadLibraryA(dll.c_str());
    if (h == nullptr) {
      std::fprintf(stderr, "cannot load %s\n", dll.c_str());
      std::exit(2);
    }
    return h;
  }();
  return handle;
}

ExportFunction resolve(Export id) {
  const std::string name = decorated_name(kExports[static_cast<int>(id)]);
  FARPROC address = GetProcAddress(module_handle(), name.c_str());
  return reinterpret_cast<ExportFunction>(reinterpret_cast<void*>(address));
}

}  // namespace qxtest
