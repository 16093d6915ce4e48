// A host's request, built the way the host lays it out: every byte that the
// module never reads holds junk, every position of `result` a distinct
// signalling-NaN sentinel, and each call checks that the module changed no
// byte that the host owns other than `result`.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "interface/calc_request.h"
#include "tests/module.h"

namespace qxtest {

inline uint32_t bits(float value) {
  uint32_t b;
  std::memcpy(&b, &value, sizeof b);
  return b;
}
inline float from_bits(uint32_t b) {
  float value;
  std::memcpy(&value, &b, sizeof value);
  return value;
}

// The NaN that an invalid operation (0 / 0, inf - inf) gives on x86.
inline const float kDefaultNaN = from_bits(0xFFC00000u);

// What the host leaves in position i before the call.
inline uint32_t sentinel(int i) {
  return 0x7FA50000u | static_cast<uint32_t>(i & 0xFFFF);
}

inline constexpr unsigned char kJunk = 0xC3;

class Request {
 public:
  explicit Request(int count = 0);

  Request& closes(const std::vector<float>& values);
  Request& volumes(const std::vector<float>& values);
  Request& highs(const std::vector<float>& values);
  Request& lows(const std::vector<float>& values);

  // A present number parameter in slot 1..4 holding `value`.
  Request& number(int slot, float value);
  // param1 as a series of `barCount` floats, marked with `start`.
  Request& series(const std::vector<float>& values, int32_t start = 0);
  Request& absent(int slot);
  Request& param1_start(int32_t start);
  Request& data_kind(int32_t kind);
  Request& ext(float value1, float value2);
  // Passes a null extData: a call that read it would crash.
  Request& no_ext();
  Request& result_values(const std::vector<float>& values);
  // Declares a barCount other than the number of bars held (for no bars).
  Request& bar_count(int32_t count);

  int32_t call(Export id);
  // Prepares raw() for a call made directly, not through an export.
  void refresh_for_direct_call();

  CalcRequest& raw() { return request_; }
  float result(int i) const { return result_[i]; }
  uint32_t result_bits(int i) const { return bits(result_[i]); }
  int size() const { return static_cast<int>(result_.size()); }
  const std::vector<float>& results() const { return result_; }

  // Positions [first, last] may have been written; every other position
  // must hold exactly the bits that the host left there.
  void expect_untouched_outside(int first, int last) const;
  void expect_untouched() const { expect_untouched_outside(1, 0); }

 private:
  void refresh_pointers();
  std::vector<unsigned char> host_bytes() const;

  CalcRequest request_;
  std::vector<BarRecord> bars_;
  std::array<std::vector<float>, 4> params_;
  std::array<bool, 4> present_{};
  ExtRecord ext_;
  std::vector<float> result_;
  std::vector<float> initial_result_;
  std::optional<int32_t> declared_count_;
  bool ext_present_ = true;
};

// Expects that position i holds exactly the bits of `expected`.
#define EXPECT_RESULT(request, i, expected)                     \
  EXPECT_EQ((request).result_bits(i), ::qxtest::bits(expected)) \
      << "position " << (i) << ": got " << (request).result(i)  \
      << ", expected " << (expected)

}  // namespace qxtest
