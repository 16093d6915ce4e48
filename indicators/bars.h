// The bars as the computing core reads them, through one of two accessors:
// the host's 32-byte records (the exports) or one array per field (the
// front ends, which hold columns and would otherwise lay records out for
// every call). Each routine's core is a template over the accessor, so
// that both compile to direct loads and run the same operations in the
// same order: the same bits from either layout.
#pragma once

#include <cstdint>

#include "indicators/lanes/sse2.h"
#include "interface/calc_request.h"

namespace qx {

// One field of the host's records: element i is records[i].*Field. A value
// copied bit for bit is copied from its address (a float passed by value
// may go through the x87 unit in the 32-bit build, which quiets a
// signalling NaN).
template <float BarRecord::*Field>
struct RecordField {
  const BarRecord* records;
  float operator[](int32_t i) const noexcept { return records[i].*Field; }
  const float* address(int32_t i) const noexcept {
    return &(records[i].*Field);
  }
  // Asks the cache for elements first .. end - 1 ahead of their use: a
  // hint, which neither faults nor changes a result.
  void prefetch(int32_t first, int32_t end) const noexcept {
    for (int32_t i = first; i < end; i += 2) __builtin_prefetch(records + i);
  }
};

// One field held as an array of its own.
struct ColumnField {
  const float* values;
  float operator[](int32_t i) const noexcept { return values[i]; }
  const float* address(int32_t i) const noexcept { return values + i; }
  void prefetch(int32_t first, int32_t end) const noexcept {
    for (int32_t i = first; i < end; i += 16) __builtin_prefetch(values + i);
  }
};

struct RecordBars {
  const BarRecord* records;

  RecordField<&BarRecord::high> high() const noexcept { return {records}; }
  RecordField<&BarRecord::low> low() const noexcept { return {records}; }
  RecordField<&BarRecord::close> close() const noexcept { return {records}; }
  RecordField<&BarRecord::volume> volume() const noexcept { return {records}; }
};

// The bars of a request given as columns: a field that the routine does
// not read may be null.
struct ColumnBars {
  const float* highs = nullptr;
  const float* lows = nullptr;
  const float* closes = nullptr;
  const float* volumes = nullptr;

  ColumnField high() const noexcept { return {highs}; }
  ColumnField low() const noexcept { return {lows}; }
  ColumnField close() const noexcept { return {closes}; }
  ColumnField volume() const noexcept { return {volumes}; }
};

// The records of a request as the host passes it (null for a null request,
// which every routine refuses before it reads a bar).
inline RecordBars records_of(const CalcRequest* request) noexcept {
  return {request != nullptr ? request->bars : nullptr};
}

// Elements i and i + 1 of a field, widened exactly.
template <float BarRecord::*Field>
Doubles2 load_two(RecordField<Field> field, int32_t i) noexcept {
  return lanes_from_floats(field[i], field[i + 1]);
}
inline Doubles2 load_two(ColumnField field, int32_t i) noexcept {
  return load_two_floats(field.values + i);
}

// Elements i .. i + 3 of a field.
template <float BarRecord::*Field>
Floats4 load_four(RecordField<Field> field, int32_t i) noexcept {
  return Floats4::from(field[i], field[i + 1], field[i + 2], field[i + 3]);
}
inline Floats4 load_four(ColumnField field, int32_t i) noexcept {
  return Floats4::load(field.values + i);
}

// The closes and the volumes of bars i .. i + 3: from records, each bar's
// four fields in one load, then gathered.
inline void load_closes_and_volumes(const RecordBars& bars, int32_t i,
                                    Floats4& close, Floats4& volume) noexcept {
  gather_closes_and_volumes(bars.records + i, close, volume);
}
inline void load_closes_and_volumes(const ColumnBars& bars, int32_t i,
                                    Floats4& close, Floats4& volume) noexcept {
  close = Floats4::load(bars.closes + i);
  volume = Floats4::load(bars.volumes + i);
}

// The highs and the lows of bars i .. i + 3.
inline void load_highs_and_lows(const RecordBars& bars, int32_t i,
                                Floats4& high, Floats4& low) noexcept {
  gather_highs_and_lows(bars.records + i, high, low);
}
inline void load_highs_and_lows(const ColumnBars& bars, int32_t i,
                                Floats4& high, Floats4& low) noexcept {
  high = Floats4::load(bars.highs + i);
  low = Floats4::load(bars.lows + i);
}

}  // namespace qx
