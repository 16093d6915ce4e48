// Why a routine refuses a request: the first of its validity tests that
// failed, which parameter slot it looked at, and the values it compared.
// Every routine's tests return one of these, so that a host can say in
// words why a request came back -1 without working the reason out again.
#pragma once

#include <cstdint>

#include "calc_request.h"

namespace qx {

enum class Reason : uint8_t {
  kAccepted,
  kNoRequest,         // the request pointer is null
  kMissing,           // parameter `slot` is null
  kUnexpected,        // parameter `slot` is present where it must be null
  kSeries,            // param1 is a series where a number is taken
  kNotSeries,         // param1 is a number where a series is taken
  kBelowOne,          // whole(parameter `slot`) is below 1
  kNegative,          // whole(parameter `slot`) is below 0
  kAboveFirst,        // whole(parameter `slot`) is above the period N
  kNotBelowFirst,     // whole(parameter `slot`) is not below the period N
  kNotAbovePrevious,  // whole(parameter `slot`) is not above the one before
  kNotPositive,       // parameter `slot` is not above 0 (or is a NaN)
  kNoBars,            // barCount is below 1
};

struct Verdict {
  Reason reason = Reason::kAccepted;
  int slot = 0;        // the parameter slot that the failed test read, or 0
  double got = 0.0;    // the value it tested: a whole number, or the float
  double bound = 0.0;  // the value it was compared with, where that varies

  constexpr bool accepted() const noexcept {
    return reason == Reason::kAccepted;
  }
};

constexpr Verdict refuse(Reason reason, int slot = 0, double got = 0.0,
                         double bound = 0.0) noexcept {
  return Verdict{reason, slot, got, bound};
}

inline constexpr Verdict kAccept{};

}  // namespace qx
