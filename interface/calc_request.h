// The request record that the host passes by address to every export, and
// the two records that it points to. In the 32-bit Windows build every field
// lies at the host's byte offset; elsewhere the same names lie wherever the
// platform puts them, and the computing logic only ever uses the names.
#pragma once

#include <cstddef>
#include <cstdint>

struct BarRecord {
  unsigned char unread0[8];
  float high;
  float low;
  float close;
  float volume;
  unsigned char unread1[8];
};

struct ExtRecord {
  unsigned char unread0[20];
  float extValue1;
  unsigned char unread1[36];
  float extValue2;
};

struct CalcRequest {
  unsigned char hostData[20];
  int32_t barCount;
  const BarRecord* bars;
  const ExtRecord* extData;
  int32_t param1Start;
  const float* param1;
  const float* param2;
  const float* param3;
  const float* param4;
  float* result;
  int32_t dataKind;
};

static_assert(sizeof(BarRecord) == 32, "bar i begins 32 * i bytes after bars");
static_assert(offsetof(BarRecord, high) == 8);
static_assert(offsetof(BarRecord, low) == 12);
static_assert(offsetof(BarRecord, close) == 16);
static_assert(offsetof(BarRecord, volume) == 20);
static_assert(offsetof(ExtRecord, extValue1) == 20);
static_assert(offsetof(ExtRecord, extValue2) == 60);

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(offsetof(CalcRequest, barCount) == 20);
static_assert(offsetof(CalcRequest, bars) == 24);
static_assert(offsetof(CalcRequest, extData) == 28);
static_assert(offsetof(CalcRequest, param1Start) == 32);
static_assert(offsetof(CalcRequest, param1) == 36);
static_assert(offsetof(CalcRequest, param2) == 40);
static_assert(offsetof(CalcRequest, param3) == 44);
static_assert(offsetof(CalcRequest, param4) == 48);
static_assert(offsetof(CalcRequest, result) == 52);
static_assert(offsetof(CalcRequest, dataKind) == 56);
static_assert(sizeof(CalcRequest) == 60);
#endif
