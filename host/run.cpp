/*
 * Runs one indicator over a request's bars and puts a refusal into words. run() lays the request
 * out as a CalcRequest, settles whether the routine reads records or columns, asks the descriptor
 * for its verdict and for the positions to be written, prepares the result, mask and gap list from
 * these, and then calls the routine. The CalcRequest holds pointers into the request and the
 * ExtRecord, so both must outlive it. WrittenPositions works out from the bars which positions of
 * a range with gaps are stored, for prepare() and for other callers.
 */
#include "host/run.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/float_text.h"
#include "interface/bit_cast.h"
#include "interface/rules.h"

namespace qxhost {
namespace {

ExtRecord make_ext(const RunRequest& request) {
  ExtRecord e{};
  e.extValue1 = request.ext_value1;
  e.extValue2 = request.ext_value2;
  return e;
}

// The record borrows: extData points at ext and a number parameter at the slot inside request, so
// neither may be a temporary that dies before the call. A slot that is neither number nor series
// leaves its pointer null, which is how an absent parameter looks to the routine.
CalcRequest lay_out(const RunRequest& request, const ExtRecord& ext,
                    float* result) {
  CalcRequest r{};
  r.barCount = request.count;
  r.bars = request.bars;
  r.extData = &ext;
  r.dataKind = request.data_kind;
  r.result = result;
  const float** slots[] = {&r.param1, &r.param2, &r.param3, &r.param4};
  for (size_t k = 0; k < 4; ++k) {
    const Slot& slot = request.params[k];
    if (slot.kind == Slot::Kind::kNumber) *slots[k] = &slot.number;
    if (slot.kind == Slot::Kind::kSeries) *slots[k] = slot.series;
  }
  // An explicit start wins; otherwise a series starts at 0, and a number or an absent parameter
  // gets -1.
  r.param1Start = request.param1_start.value_or(
      request.params[0].kind == Slot::Kind::kSeries ? 0 : -1);
  return r;
}

// Turns the descriptor's half-open span into inclusive ends: begin 3 and end 10 become first 3 and
// last 9. A refused request or an empty span returns the default Written, which prepare() treats
// as nothing written.
Written positions_of(const Indicator& indicator, const CalcRequest& r) {
  Written written;
  if (!indicator.check(&r).accepted()) return written;
  const qx::Positions::Span span = indicator.writes(r).over(qx::bar_count(r));
  if (span.begin >= span.end) return written;
  written.first = static_cast<int32_t>(span.begin);
  written.last = static_cast<int32_t>(span.end - 1);
  written.gaps = indicator.gaps.field != 0;
  return written;
}

// Calls the routine over the request's bars: the records, or the columns
// as they are where the routine has that form and has each column that it
// reads, else records laid out from the columns once for every call.
class Caller {
 public:
  // May set record.bars, so it must run before the verdict is taken and the routine is called.
  // Laid-out records belong to this object, which therefore has to live as long as the record is
  // used. On the column path record.bars stays null.
  Caller(const Routine& routine, const Indicator& indicator,
         const RunRequest& request, CalcRequest& record)
      : routine_(routine), columns_(request.columns) {
    if (record.bars != nullptr) return;
    const auto& c = request.columns;
    // Columns that the indicator does not read may be null: one that reads closes alone still
    // takes the column path without volumes.
    const bool complete = (!(indicator.fields & kHigh) || c.highs) &&
                          (!(indicator.fields & kLow) || c.lows) &&
                          (!(indicator.fields & kClose) || c.closes) &&
                          (!(indicator.fields & kVolume) || c.volumes);
    if (routine.over_columns && complete) {
      over_columns_ = true;
      return;
    }
    laid_out_ =
        make_bars(request.count > 0 ? static_cast<size_t>(request.count) : 0,
                  c.highs, c.lows, c.closes, c.volumes);
    record.bars = laid_out_.data();
  }
  int32_t operator()(const CalcRequest* record) const {
    return over_columns_ ? routine_.over_columns(record, columns_)
                         : routine_.compute(record);
  }

 private:
  const Routine& routine_;
  qx::ColumnBars columns_;
  bool over_columns_ = false;
  std::vector<BarRecord> laid_out_;
};

// Must pair each field with the same quantity as column_of(), since mark() reads one or the other
// depending on how the bars are held.
float BarRecord::*member_of(unsigned field) {
  switch (field) {
    case qx::kHigh:
      return &BarRecord::high;
    case qx::kLow:
      return &BarRecord::low;
    case qx::kClose:
      return &BarRecord::close;
    default:
      return &BarRecord::volume;
  }
}

const float* column_of(const qx::ColumnBars& columns, unsigned field) {
  switch (field) {
    case qx::kHigh:
      return columns.highs;
    case qx::kLow:
      return columns.lows;
    case qx::kClose:
      return columns.closes;
    default:
      return columns.volumes;
  }
}

// Starts result as the host starts it and marks the written positions
// (when `mask` is not null) and lists the gaps in the written range (when
// `gaps` is not null), in one pass: the sentinel goes only where the
// routine will not store, so that result need not be filled twice. A
// routine that adds to what result holds reads every position it writes,
// and so gets the sentinel everywhere.
void prepare(const Indicator& indicator, const CalcRequest& r,
             const RunRequest& request, const Written& written, Start start,
             float* result, uint8_t* mask, std::vector<int32_t>* gaps) {
  const int64_t count = qx::bar_count(r);
  const bool sentinel = start == Start::kSentinel;
  const float unwritten = qx::bit_cast<float>(kFirstSentinel);
  // Half-open from here on: last 9 gives end 10. With nothing written both are count, so the
  // leading fills cover the whole array and the trailing ones nothing.
  const int64_t first = written.empty() ? count : written.first;
  const int64_t end = written.empty() ? count : written.last + 1;
  if (sentinel) {
    const bool everywhere = indicator.reads_result;
    std::fill(result, result + (everywhere ? count : first), unwritten);
    if (!everywhere) std::fill(result + end, result + count, unwritten);
  }
  if (mask) {
    std::fill(mask, mask + first, 0);
    std::fill(mask + end, mask + count, 0);
  }
  if (first >= end) return;
  if (!written.gaps) {
    if (mask) std::fill(mask + first, mask + end, 1);
    return;
  }
  // For a routine that reads its result, the sentinel already stands in the gaps from the fill
  // above.
  const bool fill_gaps = sentinel && !indicator.reads_result;
  if (!mask && !fill_gaps && !gaps) return;
  // Takes the bars from the record, so that gaps are judged on the same data the routine will
  // read, including records that Caller laid out from columns.
  RunRequest laid_out = request;
  laid_out.bars = r.bars;
  const WrittenPositions positions(indicator, laid_out, written);
  // In blocks, so that marking runs as packed compares and the gaps, rare
  // in most bars, are found with memchr.
  constexpr int64_t kBlock = 4096;
  uint8_t block[kBlock];
  for (int64_t from = first; from < end; from += kBlock) {
    const int64_t to = std::min(end, from + kBlock);
    // With a mask the marks go straight into their final place and are searched there; the local
    // block serves when there is none.
    uint8_t* const marks = mask ? mask + from : block;
    positions.mark(from, to, marks);
    if (!fill_gaps && !gaps) continue;
    const auto n = static_cast<size_t>(to - from);
    for (auto* gap = static_cast<uint8_t*>(std::memchr(marks, 0, n)); gap;) {
      const auto at = static_cast<size_t>(gap - marks);
      const int64_t position = from + static_cast<int64_t>(at);
      if (fill_gaps) result[position] = unwritten;
      if (gaps) gaps->push_back(static_cast<int32_t>(position));
      // Searches what is left after the gap: in a block of 4096 with a gap at 10, 4085 bytes from
      // 11 on. A gap in the last byte leaves length 0, for which memchr gives null and ends the
      // loop.
      gap = static_cast<uint8_t*>(std::memchr(gap + 1, 0, n - at - 1));
    }
  }
}

// NaN is caught first because append_shortest() would write "-nan" for one with its sign bit set.
void append_float(std::string& out, double value) {
  if (std::isnan(value)) {
    out += "nan";
    return;
  }
  append_shortest(out, static_cast<float>(value));
}

// "0", or "0.5, taken as 0" when the parameter is not a whole number.
std::string got_text(const Parameter& parameter, const qx::Verdict& verdict,
                     const RunRequest& request) {
  std::string text = "; got ";
  const Slot* slot =
      verdict.slot >= 1 && verdict.slot <= 4
          ? &request.params[static_cast<size_t>(verdict.slot - 1)]
          : nullptr;
  // A parameter that need not be whole, or a verdict without a usable slot, shows the verdict's
  // own number.
  if (!parameter.whole || slot == nullptr || !slot->present()) {
    append_float(text, verdict.got);
    return text;
  }
  const float given = slot->first();
  // Must come before the comparison: NaN equals nothing and would otherwise be reported as "taken
  // as" some number.
  if (std::isnan(given)) return text + "nan";
  if (given == static_cast<float>(verdict.got))
    return text + std::to_string(static_cast<int64_t>(verdict.got));
  append_float(text, given);
  return text + ", taken as " +
         std::to_string(static_cast<int64_t>(verdict.got));
}

std::string named(const Parameter& parameter) {
  return std::string("the ") + parameter.meaning + " " + parameter.symbol;
}

}  // namespace

// result, and written if given, need room for every bar of the request. The routine is called even
// when the verdict is a refusal, so returned is its own answer beside the descriptor's; with a
// sentinel start, result then holds the sentinel throughout before the call.
Outcome run(const Routine& routine, const Indicator& indicator,
            const RunRequest& request, float* result, Start start,
            uint8_t* written, std::vector<int32_t>* gaps) {
  const ExtRecord ext = make_ext(request);
  CalcRequest r = lay_out(request, ext, result);
  // Built before check(), which would otherwise see a null bars pointer where records are to be
  // laid out.
  const Caller call(routine, indicator, request, r);

  Outcome outcome;
  outcome.verdict = indicator.check(&r);
  outcome.written = positions_of(indicator, r);
  prepare(indicator, r, request, outcome.written, start, result, written, gaps);
  outcome.returned = call(&r);
  outcome.lookback = routine.lookback(&r);
  return outcome;
}

// Keeps pointers to the request's bars and column, not copies, so these must outlive the object.
// Without gaps the members stay at their defaults, as mark() and first() then go by the range
// alone.
WrittenPositions::WrittenPositions(const Indicator& indicator,
                                   const RunRequest& request,
                                   const Written& written)
    : range_(written) {
  if (written.empty() || !written.gaps) return;
  const qx::Gaps& gaps = indicator.gaps;
  // Position i is decided by bar i - lag_: with a first parameter of 5 and the lag in force,
  // position 20 is written if the field of bar 15 is above zero.
  lag_ = gaps.lag_of_first_period ? qx::whole(request.params[0].first()) : 0;
  bars_ = request.bars;
  member_ = member_of(gaps.field);
  column_ = column_of(request.columns, gaps.field);
}

// out[0] stands for position begin. The range itself is not tested here, so callers must pass
// positions inside it, as prepare() does; an earlier begin could make begin - lag_ negative and
// read before the first bar.
void WrittenPositions::mark(int64_t begin, int64_t end, uint8_t* out) const {
  const int64_t n = end - begin;
  if (!range_.gaps) {
    std::fill(out, out + n, 1);
  } else if (bars_ != nullptr) {
    // Stores through a byte pointer may alias this object, so local copies spare the loop from
    // reloading members. Zero, negative and NaN values all fail the comparison and count as gaps.
    const BarRecord* const bars = bars_ + (begin - lag_);
    float BarRecord::*const member = member_;
    for (int64_t k = 0; k < n; ++k) out[k] = bars[k].*member > 0.0f;
  } else if (column_ != nullptr) {
    const float* const column = column_ + (begin - lag_);
    for (int64_t k = 0; k < n; ++k) out[k] = column[k] > 0.0f;
  } else {
    std::fill(out, out + n, 0);
  }
}

// Stands for a single position 0: the range 0 to 0 when written, or 0 to -1, which is empty, when
// not. first() then gives 0 or -1.
WrittenPositions WrittenPositions::one(bool written) {
  WrittenPositions positions;
  positions.range_ = Written{0, written ? 0 : -1, false};
  return positions;
}

// Gives -1 both for an empty range and for one whose positions are all gaps; with gaps it scans
// bar by bar, so its cost grows with the length of the leading gap.
int64_t WrittenPositions::first() const {
  if (!range_.gaps) return range_.empty() ? -1 : range_.first;
  for (int64_t i = range_.first; i <= range_.last; ++i)
    if (field_above_zero(i)) return i;
  return -1;
}

// Asks the descriptor without calling check() first, unlike positions_of(), and returns the range
// before it is laid over a bar count.
WrittenRange written_range(const Indicator& indicator,
                           const RunRequest& request) {
  const ExtRecord ext = make_ext(request);
  return indicator.writes(lay_out(request, ext, nullptr));
}

// Lays out no records from columns, so a request that has columns alone reaches the query with
// null bars, and result is null as well.
int32_t ask_lookback(const Routine& routine, const RunRequest& request) {
  const ExtRecord ext = make_ext(request);
  const CalcRequest r = lay_out(request, ext, nullptr);
  return routine.lookback(&r);
}

// Each array given must hold at least count values. A null one leaves its field in every record as
// value-initialisation made it.
std::vector<BarRecord> make_bars(size_t count, const float* high,
                                 const float* low, const float* close,
                                 const float* volume) {
  std::vector<BarRecord> bars(count);
  for (size_t i = 0; i < count; ++i) {
    if (high) bars[i].high = high[i];
    if (low) bars[i].low = low[i];
    if (close) bars[i].close = close[i];
    if (volume) bars[i].volume = volume[i];
  }
  return bars;
}

std::string refusal_reason(const Indicator& indicator,
                           const qx::Verdict& verdict,
                           const RunRequest& request) {
  using qx::Reason;
  const int slot = verdict.slot;
  const Parameter none{"?", "parameter", false};
  // verdict.slot counts from 1 and may lie beyond the indicator's own parameters, as when param3
  // is given to one that takes 2; the placeholder keeps that from indexing past the table.
  const Parameter& p = slot >= 1 && slot <= indicator.slots
                           ? indicator.parameters[slot - 1]
                           : none;
  const std::string param = "param" + std::to_string(slot);
  std::string bound;
  append_float(bound, verdict.bound);
  switch (verdict.reason) {
    case Reason::kAccepted:
      return "";
    case Reason::kNoRequest:
      return "no request (a null pointer)";
    case Reason::kMissing:
      return named(p) + " (" + param + ") is missing";
    case Reason::kUnexpected:
      return "takes " + std::to_string(indicator.slots) + " parameter" +
             (indicator.slots == 1 ? "" : "s") + ", but " + param +
             " is present";
    case Reason::kSeries:
      return named(p) + " must be a number, not a series";
    case Reason::kNotSeries:
      return named(p) + " must be a series, not a number";
    case Reason::kBelowOne:
      return named(p) + " must be at least 1" + got_text(p, verdict, request);
    case Reason::kNegative:
      return named(p) + " must be at least 0" + got_text(p, verdict, request);
    case Reason::kAboveFirst:
      return named(p) + " must be at most " + named(indicator.parameters[0]) +
             " (" + bound + ")" + got_text(p, verdict, request);
    case Reason::kNotBelowFirst:
      return named(p) + " must be less than " + named(indicator.parameters[0]) +
             " (" + bound + ")" + got_text(p, verdict, request);
    // The previous parameter is at slot - 2 because slot counts from 1: for param3 it is
    // parameters[1], which is param2. The verdict must therefore name slot 2 or higher.
    case Reason::kNotAbovePrevious:
      return named(p) + " must be greater than " +
             indicator.parameters[slot - 2].symbol + " (" + bound + ")" +
             got_text(p, verdict, request);
    case Reason::kNotPositive:
      return named(p) + " must be greater than 0" +
             got_text(p, verdict, request);
    // Here the verdict's got is the number of bars, not a parameter value, so got_text() is not
    // used.
    case Reason::kNoBars:
      return "needs at least one bar; got " +
             std::to_string(static_cast<int64_t>(verdict.got));
  }
  // Reached for a value outside the cases above. With no default label, compilers that check
  // switches over enums can point out a new Reason left without its text.
  return "refused";
}

std::string refusal_sentence(const Indicator& indicator,
                             const qx::Verdict& verdict,
                             const RunRequest& request) {
  // For an accepted verdict the reason is empty, which leaves just the name and the colon.
  return std::string(indicator.name) + ": " +
         refusal_reason(indicator, verdict, request);
}

}  // namespace qxhost
