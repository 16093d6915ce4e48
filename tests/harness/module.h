// The module as the tests see it: each export reached through a function
// pointer, taken from the linked library natively and from QxFunc.dll, by
// its decorated name, in the Windows build.
#pragma once

#include <cstdint>
#include <string>

#include "interface/exports.h"

namespace qxtest {

enum class Export {
#define QX_ENUM(name, ordinal) name,
  QX_FOR_EACH_EXPORT(QX_ENUM)
#undef QX_ENUM
};

using ExportFunction = int32_t(QX_CALL*)(const CalcRequest*);

struct ExportInfo {
  Export id;
  const char* name;  // indicator name, e.g. "VR_CALC_PREV"
  int ordinal;
};

inline constexpr ExportInfo kExports[] = {
#define QX_INFO(name, ordinal) {Export::name, #name, ordinal},
    QX_FOR_EACH_EXPORT(QX_INFO)
#undef QX_INFO
};

// Decorated name under which the Windows host finds an export.
inline std::string decorated_name(const ExportInfo& info) {
  return std::string("_QX") + info.name + "@4";
}

// The export in the module under test: the linked library natively,
// QxFunc.dll beside the program in the Windows build.
ExportFunction resolve(Export id);

#if defined(_WIN32)
// Loads a QxFunc.dll (exits with status 2 if it cannot), and finds an
// export in it by its decorated name (null if it has none).
void* load_module(const std::string& path);
ExportFunction resolve_in(void* module, Export id);
// The QxFunc.dll in the folder of the running program.
std::string module_beside_program();
void* module_handle();
#endif

// Calls an export the way the host does, and checks that the call left the
// x87 control word and MXCSR as it found them.
int32_t call(Export id, const CalcRequest* request);

}  // namespace qxtest
