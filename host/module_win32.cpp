// QxFunc.dll, loaded from the folder of the program the first time an export
// is looked up, and each export found by its decorated name (_QXMTM@4).
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "host/module.h"

namespace qxhost {
namespace {

std::string dll_path() {
  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return "QxFunc.dll";
  while (length > 0 && path[length - 1] != '\\' && path[length - 1] != '/')
    --length;
  return std::string(path, length) + "QxFunc.dll";
}

HMODULE module_handle(std::string& error) {
  static const std::string path = dll_path();
  static const HMODULE handle = LoadLibraryA(path.c_str());
  if (handle == nullptr)
    error = "cannot load " + path + " (error " +
            std::to_string(GetLastError()) + ")";
  return handle;
}

ExportFunction find_export(HMODULE module, const std::string& name,
                           std::string& error) {
  FARPROC address = GetProcAddress(module, name.c_str());
  if (address == nullptr) error = "QxFunc.dll has no export " + name;
  return reinterpret_cast<ExportFunction>(reinterpret_cast<void*>(address));
}

}  // namespace

Routine find_routine(const char* indicator, std::string& error) {
  Routine routine;
  HMODULE module = module_handle(error);
  if (module == nullptr) return routine;
  const std::string name = std::string("_QX") + indicator;
  routine.compute = find_export(module, name + "@4", error);
  routine.lookback = find_export(module, name + "_CALC_PREV@4", error);
  return routine;
}

void use_binary_stdio() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

}  // namespace qxhost
