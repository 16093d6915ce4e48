// A live stream of one request: bars arrive one at a time, closed ones by
// push() and the forming one by update(), and after every call the values
// are bit for bit what the routine writes when called once over all bars so
// far, with the same written positions, return value and look-back answer.
// Each call costs about one window of the request, whatever the number of
// bars so far, and says which positions changed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/indicators.h"
#include "host/module.h"
#include "host/run.h"

namespace qxhost {

// The request a stream serves: the indicator and its parameters in slot
// order. For EMA and DMA, whose param1 is the series, numbers[0] is unused
// and the series is the close of each bar.
struct StreamRequest {
  const Indicator* indicator = nullptr;
  float numbers[4] = {};
  std::optional<int32_t> param1_start;  // as in RunRequest
  float ext_value1 = 0.0f;
  float ext_value2 = 0.0f;
  int32_t data_kind = 0;

  bool operator==(const StreamRequest& other) const;
};

// The request of one call over `count` bars (and, for EMA and DMA, the
// series), as the routine over all bars so far receives it.
RunRequest batch_request(const StreamRequest& request, const BarRecord* bars,
                         int32_t count, const float* series);

// "VR 26", "VOLXG 5 -1 1.5": the indicator's name and its numbers.
std::string describe(const StreamRequest& request);

// Positions first .. last (inclusive) whose value or written state a call
// changed; empty when first > last.
struct StreamChange {
  int64_t first = 0;
  int64_t last = -1;

  bool empty() const { return last < first; }
  void include(int64_t position);
};

class Stream {
 public:
  // A stream for `request`, or nullopt with `error` saying why the routine
  // refuses it ("MTM: the period N must be at least 1; got 0").
  static std::optional<Stream> make(const StreamRequest& request,
                                    std::string& error);

  // Appends a closed bar.
  StreamChange push(const BarRecord& bar);
  // Replaces the last (forming) bar; before any bar it starts one.
  StreamChange update(const BarRecord& bar);

  const StreamRequest& request() const { return request_; }
  int64_t size() const { return count_; }
  // One value per bar; where the routine writes nothing, kFirstSentinel.
  // DDEXG adds to a result that starts from zeros, as qxcalc and the
  // Python package call it.
  std::span<const float> values() const { return values_; }
  // 1 where the routine writes the position, 0 where it does not.
  std::span<const uint8_t> written() const { return written_; }
  int32_t returned() const { return returned_; }
  int32_t lookback() const { return lookback_; }

  // The whole state as bytes, and back. restore() refuses bytes of another
  // format version, damaged bytes and, when `expected` is given, bytes of
  // another request, with `error` saying which.
  std::vector<uint8_t> save() const;
  static std::optional<Stream> restore(std::span<const uint8_t> bytes,
                                       std::string& error,
                                       const StreamRequest* expected = nullptr);

 private:
  enum class Method : uint8_t { kWindow, kExponential, kWeighted };

  Stream() = default;
  StreamChange place(const BarRecord& bar, bool append);
  StreamChange refresh_window();
  StreamChange refresh_exponential();
  StreamChange refresh_weighted();
  RunRequest layout(const BarRecord* bars, int64_t count,
                    const float* series) const {
    return batch_request(request_, bars, static_cast<int32_t>(count), series);
  }
  void keep_bars();
  void set(int64_t position, float value, uint8_t written,
           StreamChange& change);

  StreamRequest request_;
  Routine routine_;
  Method method_ = Method::kWindow;
  int64_t reach_ = 0;    // bars a refreshed position looks back over
  int64_t back_ = 0;     // how far before the newest bar a change can land
  int64_t keep_ = 1;     // bars the stream holds
  int32_t period_ = 0;   // EMA's period as given
  float weight_ = 0.0f;  // DMA's weight
  std::vector<BarRecord> bars_;  // the last bars, oldest first
  int64_t first_bar_ = 0;        // index of bars_[0]
  int64_t count_ = 0;            // bars so far
  std::vector<float> values_;
  std::vector<uint8_t> written_;
  std::vector<float> scratch_;
  std::vector<float> series_;
  std::vector<uint8_t> scratch_written_;
  int32_t returned_ = 0;
  int32_t lookback_ = 0;
};

// Folds trades into bars of `length` time units (bar k covers times
// k * length up to (k + 1) * length): the first trade of a bar pushes it,
// each later one updates it with the high, low, close and summed size.
class TradeFolder {
 public:
  TradeFolder(Stream& stream, int64_t length);

  // Refuses (nullopt, `error` set) a trade older than the forming bar or a
  // non-finite price or size.
  std::optional<StreamChange> trade(int64_t time, float price, float size,
                                    std::string& error);

 private:
  Stream& stream_;
  int64_t length_;
  std::optional<int64_t> bar_;  // start of the forming bar
  BarRecord forming_{};
  double volume_ = 0.0;
};

}  // namespace qxhost
