// The module as a host reaches it: linked in natively, and on Windows
// QxFunc.dll, loaded at run time from the folder of the program and called
// through its decorated export names.
#pragma once

#include <cstdint>
#include <string>

#include "indicators/columns.h"
#include "interface/exports.h"

namespace qxhost {

using ExportFunction = int32_t(QX_CALL*)(const CalcRequest*);

struct Routine {
  ExportFunction compute = nullptr;   // e.g. _QXMTM@4
  ExportFunction lookback = nullptr;  // e.g. _QXMTM_CALC_PREV@4
  // The same routine over bars held as columns, where the module is linked
  // in; null for QxFunc.dll, which reads records only.
  qx::over_columns::Routine over_columns = nullptr;
};

// The routine and look-back query of an indicator ("MTM"). On failure the
// functions are null and `error` says why.
Routine find_routine(const char* indicator, std::string& error);

#if defined(_WIN32)
// The one loader of QxFunc.dll, for qxcalc.exe and the tests alike: loads
// the file at `path`, or gives null with `error` saying why.
void* load_module(const std::string& path, std::string& error);
// The export of that decorated name (_QXMTM@4), or null with `error` set.
ExportFunction find_export(void* module, const std::string& name,
                           std::string& error);
// `file` in the folder of the running program.
std::string beside_program(const std::string& file);
#endif

// Makes standard input, output and error carry bytes unchanged (no line-break
// translation), so that every build reads and writes the same text.
void use_binary_stdio();

}  // namespace qxhost
