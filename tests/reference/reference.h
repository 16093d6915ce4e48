// The straightforward reading of every indicator routine, kept beside the
// module as the yardstick of its fast paths: each one walks its windows
// position by position, in the stated order of operations, with no block,
// no carried sum and no select. The routines without a fast path (CYOVAR,
// KSTVAR, EMA, DMA, DDEXG) are written from their definitions, and the
// shared rules (whole numbers, presence, wrapping) are read here on their
// own, not taken from the module. The module must give exactly these bits.
#pragma once

#include <bit>
#include <cstdint>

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

// Whether a position of the module's result holds the reference's bits.
// Where two NaNs meet, both keep the first operand's payload.
inline bool agrees(float module, float reference) {
  return std::bit_cast<uint32_t>(module) == std::bit_cast<uint32_t>(reference);
}

}  // namespace qxref
