// What a host needs to know of an indicator besides its export: its
// parameter slots and their meaning, the bar fields it reads, its look-back
// rule, the positions it may write, how a chart draws it and the texts a
// front end shows. Each indicator's descriptor sits beside its routine
// (mtm_vroc.h, ...); host/indicators.cpp lists them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "indicators/bars.h"
#include "interface/rules.h"

namespace qx {

enum BarField : unsigned {
  kHigh = 1u << 0,
  kLow = 1u << 1,
  kClose = 1u << 2,
  kVolume = 1u << 3,
};

struct Parameter {
  const char* symbol = nullptr;   // "N"
  const char* meaning = nullptr;  // "period"
  bool whole = false;  // truncated to a whole number, else used as a float
};

// Which parameter the look-back query's answer comes from: whole(p) - 1.
enum class LookbackRule { kFirstParameter, kSecondParameter };

inline int32_t lookback(LookbackRule rule,
                        const CalcRequest* request) noexcept {
  return rule == LookbackRule::kFirstParameter ? first_param_lookback(request)
                                               : second_param_lookback(request);
}

// Positions first .. last of result, in 64 bits so that a sum of two
// parameters is the true one; empty when first > last. Not yet limited to
// the bars: the host layer does that.
struct Positions {
  int64_t first = 1;
  int64_t last = 0;
};

// The bars as a rule reads them: the host's records, or where those are
// null, columns (a null column reads as 0 in every bar, as records laid out
// from the columns would hold).
struct RuleBars {
  const BarRecord* records = nullptr;
  ColumnBars columns{};

  float close(int64_t i) const noexcept {
    if (records != nullptr) return records[i].close;
    return columns.closes != nullptr ? columns.closes[i] : 0.0f;
  }
  float volume(int64_t i) const noexcept {
    if (records != nullptr) return records[i].volume;
    return columns.volumes != nullptr ? columns.volumes[i] : 0.0f;
  }
};

// Where a chart draws the output.
enum class Place {
  kPanel,       // a panel of its own under the price
  kSignal,      // 0/1 marks on the bars
  kWithSeries,  // over the price when the series it smooths is a price
};

struct Drawing {
  Place place = Place::kPanel;
  // A level of its own that the panel marks: 100 for a ratio to an earlier
  // value, 0 for a change, ...
  std::optional<double> level;
};

struct Descriptor {
  const char* name = nullptr;    // "MTM"; the look-back query: name_CALC_PREV
  const char* title = nullptr;   // "momentum"
  int slots = 0;                 // parameter slots the routine takes
  bool series_first = false;     // param1 is a series (the values to smooth)
  bool reads_result = false;     // adds to what result holds (DDEXG)
  unsigned fields = 0;           // BarField bits that the routine reads
  Parameter parameters[4] = {};  // slot order; the first `slots` are used
  const char* output = nullptr;  // what each written position holds
  LookbackRule lookback = LookbackRule::kFirstParameter;
  // The routine's own validity tests (checks.h).
  Verdict (*check)(const CalcRequest* request) noexcept = nullptr;
  // The positions that an accepted request may write.
  Positions (*writes)(const CalcRequest& request) noexcept = nullptr;
  // Whether position i of those may keep what result held; null when the
  // routine writes every one of them.
  bool (*may_keep)(const CalcRequest& request, const RuleBars& bars,
                   int64_t i) noexcept = nullptr;
  Drawing drawing;

  constexpr std::span<const Parameter> used() const {
    return {parameters, static_cast<size_t>(slots)};
  }
};

// Common pieces of the descriptors.
inline constexpr Parameter kPeriodParameter{"N", "period", true};

// From the period in param1 to the last bar: MTM, VROC, VR, VRXG, DMKI.
inline Positions from_first_period(const CalcRequest& request) noexcept {
  return {whole(request.param1[0]), int64_t{bar_count(request)} - 1};
}

// Every bar: EMA, DMA.
inline Positions every_bar(const CalcRequest& request) noexcept {
  return {0, int64_t{bar_count(request)} - 1};
}

}  // namespace qx
