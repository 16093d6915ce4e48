// Runs one export over bars the way a host does: lays out a CalcRequest
// from bars and parameters, calls the indicator routine and its look-back
// query, and says which positions of the result the routine wrote, from the
// indicator's own rule.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/indicators.h"
#include "host/module.h"

namespace qxhost {

// What a host puts into result before a call: the quiet NaN that reading
// "nan" gives (and numpy's NaN), so that a position the routine did not
// write reads as NaN.
inline constexpr uint32_t kFirstSentinel = 0x7FC00000u;

// One parameter slot: absent (a null pointer), a number, or a series of
// barCount floats (param1 only).
struct Slot {
  enum class Kind : uint8_t { kAbsent, kNumber, kSeries };
  Kind kind = Kind::kAbsent;
  float number = 0.0f;
  const float* series = nullptr;

  static Slot of(float value) { return {Kind::kNumber, value, nullptr}; }
  static Slot of_series(const float* values) {
    return {Kind::kSeries, 0.0f, values};
  }
  bool present() const { return kind != Kind::kAbsent; }
  // Element 0, what a routine reads of a number parameter.
  float first() const { return kind == Kind::kSeries ? series[0] : number; }
};

struct RunRequest {
  // The bars as records, or, when `bars` is null, as `columns` (each of
  // request.count values; a null column leaves that field 0 in every bar).
  const BarRecord* bars = nullptr;
  qx::ColumnBars columns{};
  int32_t count = 0;
  std::array<Slot, 4> params{};
  // param1Start; by default 0 when param1 is a series and -1 otherwise.
  std::optional<int32_t> param1_start;
  float ext_value1 = 0.0f;
  float ext_value2 = 0.0f;
  int32_t data_kind = 0;
};

// How result starts: filled with kFirstSentinel, or as the caller left it.
enum class Start { kSentinel, kAsGiven };

// The positions that a call writes: first .. last, none when first > last;
// every one of them unless `gaps`, where the indicator's rule leaves some
// as they were (MTM where the earlier close is not above 0) and only the
// per-position mask tells which.
struct Written {
  int32_t first = 0;
  int32_t last = -1;
  bool gaps = false;

  bool empty() const { return first > last; }
};

// Whether a call stored at each position: its written range and, where
// the indicator leaves gaps, the field that decides them, read from the
// request's records or columns (which must outlive this).
class WrittenPositions {
 public:
  WrittenPositions() = default;  // none
  WrittenPositions(const Indicator& indicator, const RunRequest& request,
                   const Written& written);
  // One position, written or not, as a stream reports its newest one.
  static WrittenPositions one(bool written);

  bool operator[](int64_t i) const {
    return i >= range_.first && i <= range_.last &&
           (!range_.gaps || field_above_zero(i));
  }
  // The first position written; -1 when none is.
  int64_t first() const;
  bool any() const { return first() >= 0; }

  // out[k] = whether position begin + k is written, for each position of
  // begin .. end - 1, which lie in the written range.
  void mark(int64_t begin, int64_t end, uint8_t* out) const;

  // Where the written range has gaps: position i is written when the field
  // that decides them is above 0 at bar i - gap_lag().
  int64_t gap_lag() const { return lag_; }

 private:
  bool field_above_zero(int64_t i) const {
    if (bars_ != nullptr) return bars_[i - lag_].*member_ > 0.0f;
    return column_ != nullptr && column_[i - lag_] > 0.0f;
  }

  Written range_;
  int64_t lag_ = 0;
  const BarRecord* bars_ = nullptr;
  float BarRecord::*member_ = nullptr;
  const float* column_ = nullptr;
};

struct Outcome {
  int32_t returned = 0;
  int32_t lookback = 0;
  qx::Verdict verdict;  // the routine's own tests, asked before the call
  Written written;      // nothing when refused

  bool refused() const { return !verdict.accepted(); }
};

// Calls `routine` (the export of `indicator`) once over `request`, writing
// into `result` (request.count floats). When `written` is not null it
// receives, for each position, 1 when the routine wrote it and 0 when not.
// When `gaps` is not null it receives the positions of the written range
// that the routine leaves as they were, in order (none unless
// outcome.written.gaps).
Outcome run(const Routine& routine, const Indicator& indicator,
            const RunRequest& request, float* result, Start start,
            uint8_t* written, std::vector<int32_t>* gaps = nullptr);

// The positions that the indicator writes for an accepted `request` by
// its rule, for any number of bars (request.count is not read); its rule in
// words is indicator.written.
using WrittenRange = qx::Positions;
WrittenRange written_range(const Indicator& indicator,
                           const RunRequest& request);

// The look-back query's answer on `request`, without calling the routine.
int32_t ask_lookback(const Routine& routine, const RunRequest& request);

// Bars from columns of `count` values; a null column leaves that field 0 in
// every bar.
std::vector<BarRecord> make_bars(size_t count, const float* high,
                                 const float* low, const float* close,
                                 const float* volume);

// Why the routine refused, in words: "the period N must be at least 1; got
// 0". Empty when the verdict accepts.
std::string refusal_reason(const Indicator& indicator,
                           const qx::Verdict& verdict,
                           const RunRequest& request);

// "MTM: the period N must be at least 1; got 0".
std::string refusal_sentence(const Indicator& indicator,
                             const qx::Verdict& verdict,
                             const RunRequest& request);

}  // namespace qxhost
