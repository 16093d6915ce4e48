// The module's 22 exports. On 32-bit Windows each one is __stdcall and is
// exported under its decorated name (_QXMTM@4, ...) at a fixed ordinal, set
// by exports.def; elsewhere they are plain C functions with the same names.
#pragma once

#include <cstdint>

#include "calc_request.h"

#if defined(_WIN32)
#define QX_CALL __stdcall
#define QX_API
#else
#define QX_CALL
#define QX_API __attribute__((visibility("default")))
#endif

#define QX_FOR_EACH_EXPORT(X) \
  X(CYOVAR, 1)                \
  X(CYOVAR_CALC_PREV, 2)      \
  X(DDEXG, 3)                 \
  X(DDEXG_CALC_PREV, 4)       \
  X(DMA, 5)                   \
  X(DMA_CALC_PREV, 6)         \
  X(DMKI, 7)                  \
  X(DMKI_CALC_PREV, 8)        \
  X(EMA, 9)                   \
  X(EMA_CALC_PREV, 10)        \
  X(KSTVAR, 11)               \
  X(KSTVAR_CALC_PREV, 12)     \
  X(MTM, 13)                  \
  X(MTM_CALC_PREV, 14)        \
  X(VOLXG, 15)                \
  X(VOLXG_CALC_PREV, 16)      \
  X(VR, 17)                   \
  X(VROC, 18)                 \
  X(VROC_CALC_PREV, 19)       \
  X(VRXG, 20)                 \
  X(VRXG_CALC_PREV, 21)       \
  X(VR_CALC_PREV, 22)

extern "C" {
#define QX_DECLARE_EXPORT(name, ordinal) \
  QX_API int32_t QX_CALL QX##name(const CalcRequest* request) noexcept;
QX_FOR_EACH_EXPORT(QX_DECLARE_EXPORT)
#undef QX_DECLARE_EXPORT
}
