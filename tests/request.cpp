/*
 * Builds a CalcRequest over buffers it owns, calls an export with it and checks what the call left
 * behind. The setters change only the owned data and scalar fields; the record's pointers are
 * filled in just before a call, so a Request can be copied or changed between calls. Each call
 * also saves the result buffer as it stood, which is what expect_untouched_outside compares
 * against.
 */
#include "tests/request.h"

namespace qxtest {

Request::Request(int count) : bars_(count), result_(count) {
  std::memset(&request_, kJunk, sizeof request_);
  std::memset(&ext_, kJunk, sizeof ext_);
  for (BarRecord& bar : bars_) {
    std::memset(&bar, kJunk, sizeof bar);
    bar.high = bar.low = bar.close = bar.volume = 0.0f;
  }
  for (int i = 0; i < count; ++i) result_[i] = from_bits(sentinel(i));
  ext_.extValue1 = 0;
  ext_.extValue2 = 0;
  request_.param1Start = -1;
  request_.dataKind = 0;
}

Request& Request::closes(const std::vector<float>& values) {
  // A shorter list leaves the remaining bars as they were; a longer one throws from at().
  for (size_t i = 0; i < values.size(); ++i) bars_.at(i).close = values[i];
  return *this;
}
Request& Request::volumes(const std::vector<float>& values) {
  for (size_t i = 0; i < values.size(); ++i) bars_.at(i).volume = values[i];
  return *this;
}
Request& Request::highs(const std::vector<float>& values) {
  for (size_t i = 0; i < values.size(); ++i) bars_.at(i).high = values[i];
  return *this;
}
Request& Request::lows(const std::vector<float>& values) {
  for (size_t i = 0; i < values.size(); ++i) bars_.at(i).low = values[i];
  return *this;
}
Request& Request::number(int slot, float value) {
  // Slots count from 1; slot 0 throws too, since slot - 1 turns into a huge index.
  params_.at(slot - 1) = {value};
  present_.at(slot - 1) = true;
  return *this;
}
Request& Request::series(const std::vector<float>& values, int32_t start) {
  params_[0] = values;
  present_[0] = true;
  request_.param1Start = start;
  return *this;
}
Request& Request::absent(int slot) {
  present_.at(slot - 1) = false;
  return *this;
}
Request& Request::param1_start(int32_t start) {
  request_.param1Start = start;
  return *this;
}
Request& Request::data_kind(int32_t kind) {
  request_.dataKind = kind;
  return *this;
}
Request& Request::ext(float value1, float value2) {
  ext_.extValue1 = value1;
  ext_.extValue2 = value2;
  return *this;
}
Request& Request::no_ext() {
  ext_present_ = false;
  return *this;
}
Request& Request::result_values(const std::vector<float>& values) {
  for (size_t i = 0; i < values.size(); ++i) result_.at(i) = values[i];
  return *this;
}
Request& Request::bar_count(int32_t count) {
  declared_count_ = count;
  return *this;
}

void Request::refresh_pointers() {
  request_.barCount =
      declared_count_ ? *declared_count_ : static_cast<int32_t>(bars_.size());
  // Addresses are taken afresh each time, since copying the Request or reassigning a vector can
  // leave the old ones pointing elsewhere.
  request_.bars = bars_.empty() ? nullptr : bars_.data();
  request_.extData = ext_present_ ? &ext_ : nullptr;
  const float** slots[4] = {&request_.param1, &request_.param2,
                            &request_.param3, &request_.param4};
  for (int i = 0; i < 4; ++i)
    *slots[i] = present_[i] ? params_[i].data() : nullptr;
  request_.result = result_.empty() ? nullptr : result_.data();
}

std::vector<unsigned char> Request::host_bytes() const {
  std::vector<unsigned char> bytes;
  auto append = [&bytes](const void* data, size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    bytes.insert(bytes.end(), p, p + size);
  };
  // The record's own bytes include its pointers and barCount, so a call that altered one of them
  // is noticed.
  append(&request_, sizeof request_);
  append(bars_.data(), bars_.size() * sizeof(BarRecord));
  append(&ext_, sizeof ext_);
  for (const auto& p : params_) append(p.data(), p.size() * sizeof(float));
  return bytes;
}

void Request::refresh_for_direct_call() {
  refresh_pointers();
  // A second call on the same Request is judged against what the first one left, not against the
  // sentinels.
  initial_result_ = result_;
}

int32_t Request::call(Export id) {
  refresh_for_direct_call();
  // This copy has to follow the refresh, which itself rewrites pointers in the record.
  const std::vector<unsigned char> before = host_bytes();
  const int32_t answer = qxtest::call(id, &request_);
  EXPECT_TRUE(host_bytes() == before)
      << "the call changed host memory other than result";
  return answer;
}

void Request::expect_untouched_outside(int first, int last) const {
  for (int i = 0; i < size(); ++i) {
    if (i >= first && i <= last) continue;
    // Bits are compared because a sentinel is a NaN, which as a float is unequal even to itself.
    EXPECT_EQ(bits(result_[i]), bits(initial_result_[i]))
        << "position " << i << " was written";
  }
}

}  // namespace qxtest
