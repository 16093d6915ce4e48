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

ExportFunction resolve(Export id);

// Calls an export the way the host does, and checks that the call left the
// x87 control word and MXCSR as it found them.
int32_t call(Export id, const CalcRequest* request);

}  // namespace qxtest
