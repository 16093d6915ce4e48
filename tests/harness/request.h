// The behaviour suite's request: a HostRequest built step by step, called
// through an export as the host calls it, in host memory laid out afresh
// for every call; each call checks that the module changed no byte that
// the host owns other than `result`.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "interface/calc_request.h"
#include "tests/harness/host_request.h"
#include "tests/harness/module.h"

namespace qxtest {

using PlainRoutine = int32_t (*)(const CalcRequest*);

// What one call gave: its return value and the whole of result.
struct CallResult {
  int32_t returned;
  std::vector<float> result;
};

// Lays `request` out and calls the export through the checked call (see
// call), or a routine of the tests' own directly; expects that nothing of
// the host's but result changed.
CallResult call_export(Export id, const HostRequest& request);
CallResult call_plain(PlainRoutine routine, const HostRequest& request);
CallResult call_plain(const std::function<int32_t(const CalcRequest*)>& routine,
                      const HostRequest& request);

class Request {
 public:
  explicit Request(int count = 0) : host_(count), initial_(host_.result) {}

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

  // Calls an export; result then holds what the call left there, the
  // starting point of a further call.
  int32_t call(Export id);
  // The same through a function of the module called directly.
  int32_t call_with(const std::function<int32_t(const CalcRequest*)>& routine);

  const HostRequest& host() const { return host_; }
  // The request record over this request's own memory (result null), for
  // the shared rules to be applied to directly.
  CalcRequest record() const;
  float result(int i) const {
    return host_.result[static_cast<std::size_t>(i)];
  }
  uint32_t result_bits(int i) const {
    return std::bit_cast<uint32_t>(host_.result[static_cast<std::size_t>(i)]);
  }
  int size() const { return static_cast<int>(host_.result.size()); }
  const std::vector<float>& results() const { return host_.result; }

  // Positions [first, last] may have been written by the last call; every
  // other position must hold exactly the bits that it held before.
  void expect_untouched_outside(int first, int last) const;
  void expect_untouched() const { expect_untouched_outside(1, 0); }

 private:
  HostRequest host_;
  std::vector<float> initial_;
};

// A request that the routine must refuse, with what makes it one.
struct Refusal {
  std::string what;
  Request request;
};

// Expects -1 from every request of the table, with result exactly as the
// host left it and nothing else changed; a failure names the request.
void expect_refusals(Export id, const std::vector<Refusal>& table);

// Expects that position i holds exactly the bits of `expected`.
#define EXPECT_RESULT(request, i, expected)                              \
  EXPECT_EQ((request).result_bits(i), std::bit_cast<uint32_t>(expected)) \
      << "position " << (i) << ": got " << (request).result(i)           \
      << ", expected " << (expected)

}  // namespace qxtest
