// QxFunc.dll, loaded by LoadLibrary, and each export found by its decorated
// name (_QXMTM@4), as the host finds the module.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "host/module.h"

namespace qxhost {

std::string beside_program(const std::string& file) {
  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  // A returned length equal to MAX_PATH means the path was cut short, so that case is treated like
  // a failure and the file name comes back without a folder.
  if (length == 0 || length >= MAX_PATH) return file;
  while (length > 0 && path[length - 1] != '\\' && path[length - 1] != '/')
    --length;
  // The loop stops just after the last separator, which is kept: "C:\a\b.exe" leaves "C:\a\" for
  // the name to follow.
  return std::string(path, length) + file;
}

void* load_module(const std::string& path, std::string& error) {
  HMODULE handle = LoadLibraryA(path.c_str());
  if (handle == nullptr)
    error = "cannot load " + path + " (error " +
            std::to_string(GetLastError()) + ")";
  return reinterpret_cast<void*>(handle);
}

ExportFunction find_export(void* module, const std::string& name,
                           std::string& error) {
  FARPROC address = GetProcAddress(static_cast<HMODULE>(module), name.c_str());
  if (address == nullptr) error = "QxFunc.dll has no export " + name;
  return reinterpret_cast<ExportFunction>(reinterpret_cast<void*>(address));
}

namespace {

// Loaded the first time an export is looked up, from the program's folder.
void* module_handle(std::string& error) {
  static std::string load_error;
  // Initialised once, so a failed load is not tried again; load_error must be declared first
  // because this initialiser fills it, and it keeps the message for later calls.
  static void* const handle =
      load_module(beside_program("QxFunc.dll"), load_error);
  if (handle == nullptr) error = load_error;
  return handle;
}

}  // namespace

Routine find_routine(const char* indicator, std::string& error) {
  Routine routine;
  void* module = module_handle(error);
  if (module == nullptr) return routine;
  const std::string name = std::string("_QX") + indicator;
  // The suffix is the stdcall count of argument bytes, 4 for one 32-bit pointer. Each export is
  // looked up on its own, so one pointer can be null while the other is set.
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
