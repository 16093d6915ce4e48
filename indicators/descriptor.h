// What a host needs to know of an indicator besides its export: its
// parameter slots and their meaning, the bar fields it reads, its look-back
// rule, the positions it may write, how a chart draws it and the texts a
// front end shows. Each indicator's descriptor sits beside its routine
// (mtm_vroc.h, ...); host/indicators.cpp lists them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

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

// The positions of result that an accepted request writes, for any number
// of bars: from `first` (0 at least) to the last bar but the last `tail`,
// the last bar alone, or none. In 64 bits, so that a sum of two parameters
// is the true one.
struct Positions {
  enum class Kind { kNone, kFrom, kLastOnly };
  Kind kind = Kind::kNone;
  int64_t first = 0;
  int64_t tail = 0;

  static constexpr Positions from(int64_t first, int64_t tail = 0) {
    return {Kind::kFrom, first > 0 ? first : 0, tail > 0 ? tail : 0};
  }
  static constexpr Positions last_only() { return {Kind::kLastOnly, 0, 0}; }

  // Over `count` bars: positions [begin, end), begin == end for none.
  struct Span {
    int64_t begin, end;
  };
  constexpr Span over(int64_t count) const {
    switch (kind) {
      case Kind::kFrom: {
        const int64_t begin = first < count ? first : count;
        return {begin, count - tail > begin ? count - tail : begin};
      }
      case Kind::kLastOnly:
        return {count > 0 ? count - 1 : 0, count};
      case Kind::kNone:
        break;
    }
    return {0, 0};
  }
};

// The positions of the written range that the routine may leave as they
// were: those where one bar field, at the position or `lag` bars before it
// (the period in param1), is not above 0 (0, -0 or a NaN). No field: every
// position of the range is written.
struct Gaps {
  unsigned field = 0;  // one BarField, or 0
  bool lag_of_first_period = false;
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

// How a live stream brings its values up to date when a bar arrives or
// changes: the routine over the last bars (a window), or one step of a
// smoothing from the value before.
struct StreamRule {
  enum class Kind { kWindow, kExponential, kWeighted };
  Kind kind = Kind::kWindow;
  // For a window, from the parameters in slot order: how many bars before
  // a position its value reads, and how many positions before the newest
  // one a new or changed bar can change.
  struct Reach {
    int64_t reach = 0;
    int64_t back = 0;
  };
  Reach (*reach)(const float* params) noexcept = nullptr;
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
  // The positions that an accepted request writes, from its parameters
  // (and data kind) alone, and the same rule in words for help texts.
  Positions (*writes)(const CalcRequest& request) noexcept = nullptr;
  const char* written = nullptr;
  Gaps gaps{};
  Drawing drawing;
  StreamRule stream{};

  constexpr std::span<const Parameter> used() const {
    return {parameters, static_cast<size_t>(slots)};
  }
};

// Common pieces of the descriptors.
inline constexpr Parameter kPeriodParameter{"N", "period", true};

// From the period in param1 on: MTM, VROC, VR, VRXG, DMKI.
inline Positions from_first_period(const CalcRequest& request) noexcept {
  return Positions::from(whole(request.param1[0]));
}

// A window of the period in param1: MTM, VROC, VR, DMKI.
inline constexpr StreamRule kFirstPeriodWindow{
    .reach = [](const float* params) noexcept {
      return StreamRule::Reach{whole(params[0]), 0};
    }};

// Every bar: EMA, DMA.
inline Positions every_bar(const CalcRequest&) noexcept {
  return Positions::from(0);
}

}  // namespace qx
