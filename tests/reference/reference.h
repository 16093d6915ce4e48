// The straightforward reading of every indicator routine, kept beside the
// module as the yardstick of its fast paths: each one walks its windows
// position by position, in the stated order of operations, with no block,
// no carried sum and no select. The routines without a fast path (CYOVAR,
// KSTVAR, EMA, DMA, DDEXG) are written from their definitions, and the
// shared rules (whole numbers, presence, wrapping) are read here on their
// own, not taken from the module. The module must give exactly these bits.
#pragma once

#include <cstdint>
#include <cstring>

#include "interface/calc_request.h"

namespace qxref {

int32_t mtm(const CalcRequest* request);
int32_t vroc(const CalcRequest* request);
int32_t vr(const CalcRequest* request);
int32_t vrxg(const CalcRequest* request);
int32_t volxg(const CalcRequest* request);
int32_t cyovar(const CalcRequest* request);
int32_t kstvar(const CalcRequest* request);
int32_t dmki(const CalcRequest* request);
int32_t ema(const CalcRequest* request);
int32_t dma(const CalcRequest* request);
int32_t ddexg(const CalcRequest* request);

// Whether a position of the module's result agrees with the reference's.
// Bit for bit, except for CYOVAR and KSTVAR: where two NaN operands meet in
// their sums, which payload survives is the compiler's choice of operand
// order in the module, so there any NaN agrees with any NaN.
inline bool agrees(float module, float reference, bool any_nan) {
  uint32_t m, r;
  std::memcpy(&m, &module, sizeof m);
  std::memcpy(&r, &reference, sizeof r);
  return m == r || (any_nan && module != module && reference != reference);
}

}  // namespace qxref
