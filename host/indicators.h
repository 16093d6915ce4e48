// The eleven indicators as a host offers them: which parameter slots each
// routine takes and what they mean, which bar fields it reads, and its
// validity tests. Tools, the Python package and the web page all read this
// one table.
#pragma once

#include <span>
#include <string_view>

#include "interface/calc_request.h"
#include "interface/verdict.h"

namespace qxhost {

enum BarField : unsigned {
  kHigh = 1u << 0,
  kLow = 1u << 1,
  kClose = 1u << 2,
  kVolume = 1u << 3,
};

struct Parameter {
  const char* symbol;   // "N"
  const char* meaning;  // "period"
  bool whole;           // truncated to a whole number, else used as a float
};

// Which parameter the look-back query's answer comes from: whole(p) - 1.
enum class LookbackRule { kFirstParameter, kSecondParameter };

struct Indicator {
  const char* name;         // "MTM"; the look-back query is name + "_CALC_PREV"
  const char* title;        // "momentum"
  int slots;                // parameter slots the routine takes, param1 first
  bool series_first;        // param1 is a series (the values to smooth)
  bool reads_result;        // the routine adds to what result holds (DDEXG)
  unsigned fields;          // BarField bits that the routine reads
  Parameter parameters[4];  // slot order; the first `slots` are used
  const char* output;       // what each written position holds
  LookbackRule lookback;
  // The routine's own validity tests (indicators/checks.h).
  qx::Verdict (*check)(const CalcRequest* request) noexcept;

  std::span<const Parameter> used() const {
    return {parameters, static_cast<size_t>(slots)};
  }
};

// Whether two names are the same but for the case of ASCII letters, as
// indicator names and column headers are matched.
bool equals_ignoring_case(std::string_view a, std::string_view b);

// All eleven, in alphabetical order.
std::span<const Indicator> indicators();

// The indicator of that name, in any case, or nullptr.
const Indicator* find_indicator(std::string_view name);

// "CYOVAR DDEXG ... VRXG", for messages.
const char* indicator_names();

const char* field_name(BarField field);  // "high", "low", "close", "volume"

}  // namespace qxhost
