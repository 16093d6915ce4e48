// A host's request as the tests, the robustness checks and the benchmarks
// build it. Every byte that the module never reads holds junk, every
// position of `result` a distinct signalling-NaN sentinel; a HostRequest
// describes the request and can be copied, a HostLayout lays it out in host
// memory (see host_memory.h) for one call.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "interface/calc_request.h"
#include "tests/harness/host_memory.h"

namespace qxtest {

// The NaN that an invalid operation (0 / 0, inf - inf) gives on x86.
inline const float kDefaultNaN = std::bit_cast<float>(0xFFC00000u);

// What the host leaves in position i before the call.
inline uint32_t sentinel(int i) {
  return 0x7FA50000u | static_cast<uint32_t>(i & 0xFFFF);
}

// The byte in every field and padding that no routine reads.
inline constexpr unsigned char kJunk = 0xC3;

// A bar whose unread bytes are junk and whose four fields are 0.
BarRecord junk_bar();

// The request record itself: junk everywhere but in the fields given.
struct RecordFields {
  int32_t bar_count = 0;
  const BarRecord* bars = nullptr;
  const ExtRecord* ext = nullptr;
  int32_t param1_start = -1;
  std::array<const float*, 4> params{};
  float* result = nullptr;
  int32_t data_kind = 0;
};
CalcRequest host_record(const RecordFields& fields);

struct HostRequest {
  // `count` junk bars with zero fields, sentinels in result, no
  // parameters, param1Start -1, dataKind 0, extValue1 and extValue2 0.
  explicit HostRequest(int count = 0);
  // The given bars, and number parameters from `numbers` in slots 1, 2, ...
  HostRequest(std::vector<BarRecord> bars, const std::vector<float>& numbers);

  std::vector<BarRecord> bars;
  std::array<std::optional<std::vector<float>>, 4> params;  // none: null
  int32_t param1_start = -1;
  int32_t data_kind = 0;
  ExtRecord ext;
  bool ext_present = true;
  std::vector<float> result;
  // barCount when it is not the number of positions of result.
  std::optional<int32_t> declared_count;
};

// A request laid out for one call: the record, bars, extended data, each
// parameter and result in buffers of their own.
class HostLayout {
 public:
  explicit HostLayout(const HostRequest& request);

  const CalcRequest* record() const;
  std::vector<float> result() const;
  // Whether every byte of the host's but result is as it was laid out.
  bool inputs_unchanged() const;
  // A layout that shares this one's bars, parameters and extended data (as
  // a host shares a series between charts) with a record and a result of
  // its own, holding what `request` held in result.
  HostLayout sharing_inputs(const HostRequest& request) const;

 private:
  HostLayout() = default;
  void make_record(const HostRequest& request);
  std::vector<unsigned char> input_bytes() const;

  std::shared_ptr<const HostBuffer> bars_, ext_;
  std::array<std::shared_ptr<const HostBuffer>, 4> params_;
  HostBuffer result_, record_;
  std::vector<unsigned char> inputs_before_;
};

}  // namespace qxtest
