// Every indicator routine over bars held as columns, for the front ends
// (the host layer's callers): the same tests, operations and order as the
// export of the same name, which reads the host's records, and so the same
// bits. The request's `bars` is not read; the look-back queries read no
// bars and have no such form.
#pragma once

#include <cstdint>

#include "indicators/bars.h"
#include "interface/calc_request.h"
#include "interface/exports.h"
#include "interface/float_state.h"

#define QX_FOR_EACH_INDICATOR(X) \
  X(CYOVAR)                      \
  X(DDEXG)                       \
  X(DMA)                         \
  X(DMKI)                        \
  X(EMA)                         \
  X(KSTVAR)                      \
  X(MTM)                         \
  X(VOLXG)                       \
  X(VR)                          \
  X(VROC)                        \
  X(VRXG)

namespace qx::over_columns {

using Routine = int32_t (*)(const CalcRequest* request,
                            const ColumnBars& bars) noexcept;

#define QX_DECLARE_OVER_COLUMNS(name) \
  int32_t name(const CalcRequest* request, const ColumnBars& bars) noexcept;
QX_FOR_EACH_INDICATOR(QX_DECLARE_OVER_COLUMNS)
#undef QX_DECLARE_OVER_COLUMNS

}  // namespace qx::over_columns

// Defines the export QX<name> over the host's records and its form over
// columns, both from `core(request, bars)`, a template over the accessor;
// each keeps the caller's floating-point state.
#define QX_DEFINE_ROUTINE(name, core)                               \
  int32_t qx::over_columns::name(const CalcRequest* request,        \
                                 const ColumnBars& bars) noexcept { \
    const PreservedFloatState preserved;                            \
    return core(request, bars);                                     \
  }                                                                 \
  extern "C" QX_API int32_t QX_CALL QX##name(                       \
      const CalcRequest* request) noexcept {                        \
    const qx::PreservedFloatState preserved;                        \
    return core(request, qx::records_of(request));                  \
  }
