// The eleven indicators as qxcalc offers them: how many parameter slots
// each routine takes, whether the first slot is a series, and which bar
// fields it reads.
#pragma once

#include <string_view>

namespace qxcalc {

enum BarField : unsigned {
  kHigh = 1u << 0,
  kLow = 1u << 1,
  kClose = 1u << 2,
  kVolume = 1u << 3,
};

struct Indicator {
  const char* name;        // "MTM"; the look-back query is name + "_CALC_PREV"
  int slots;               // parameter slots the routine takes, param1 first
  bool series_first;       // param1 is a series taken from a column
  bool reads_result;       // the routine adds to what result holds (DDEXG)
  unsigned fields;         // BarField bits that the routine reads
  const char* parameters;  // the parameters as the command line takes them
};

// The indicator of that name (case-insensitive), or nullptr.
const Indicator* find_indicator(std::string_view name);

// "CYOVAR DDEXG ... VRXG", for messages.
const char* indicator_names();

}  // namespace qxcalc
