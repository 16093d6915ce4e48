/*
 * Keeps a routine's results current as bars arrive by recomputing the positions that a new or
 * replaced bar can change. Stream::make probes the routine with the request and picks a refresh
 * method; push and update then go through place, which stores the bar, refreshes by that method
 * and trims old bars. bars_ holds a recent tail, so bars_[i] is position first_bar_ + i, while
 * values_ and written_ hold one entry per position since the start. save writes that state out,
 * and restore rebuilds the derived part through make before filling in the rest. TradeFolder sits
 * in front of a stream and turns trades into push and update calls.
 */
#include "host/stream.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/float_text.h"
#include "indicators/smoothing.h"
#include "interface/bit_cast.h"
#include "interface/rules.h"

namespace qxhost {
namespace {

float sentinel() { return qx::bit_cast<float>(kFirstSentinel); }

// "QXSTREAM", the format version, the request, the state, and an FNV-1a
// checksum of everything before it.
constexpr char kMagic[8] = {'Q', 'X', 'S', 'T', 'R', 'E', 'A', 'M'};
// restore() accepts this number alone, so a change to the order or width of what save() writes
// needs a new one.
constexpr uint32_t kVersion = 1;

uint64_t checksum(const uint8_t* data, size_t size) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (size_t i = 0; i < size; ++i) {
    hash ^= data[i];
    hash *= 0x100000001b3ull;
  }
  return hash;
}

class Writer {
 public:
  template <typename T>
  void put(T value) {
    // Copies the value's bytes in the machine's own order; T must be trivially copyable. Fields go
    // in one at a time, so no struct padding reaches the output.
    uint8_t raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    bytes.insert(bytes.end(), raw, raw + sizeof(T));
  }
  void put_bytes(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + size);
  }
  std::vector<uint8_t> bytes;
};

// Reads little by little and remembers when it ran past the end.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> data) : data_(data) {}
  template <typename T>
  T get() {
    // Starts from zero, so a read past the end yields 0 and not an indeterminate value.
    T value{};
    get_bytes(&value, sizeof(T));
    return value;
  }
  void get_bytes(void* out, size_t size) {
    // at_ never exceeds the size, so this subtraction cannot wrap, as at_ + size could. A short
    // read leaves `out` untouched and moves to the end, so that later reads of one byte or more
    // fail too.
    if (size > data_.size() - at_) {
      short_ = true;
      at_ = data_.size();
      return;
    }
    std::memcpy(out, data_.data() + at_, size);
    at_ += size;
  }
  size_t left() const { return data_.size() - at_; }
  bool short_of_bytes() const { return short_; }

 private:
  std::span<const uint8_t> data_;
  size_t at_ = 0;
  bool short_ = false;
};

// Field order and widths must match read_request(). An absent param1_start still takes its four
// bytes, behind a flag of 0, so only the name's length varies: "MTM" takes 1 + 3 + 16 + 1 + 4 + 4
// + 4 + 4 = 37 bytes.
void write_request(Writer& w, const StreamRequest& r) {
  const std::string name = r.indicator->name;
  w.put(static_cast<uint8_t>(name.size()));
  w.put_bytes(name.data(), name.size());
  for (float number : r.numbers) w.put(qx::bit_cast<uint32_t>(number));
  w.put(static_cast<uint8_t>(r.param1_start.has_value()));
  w.put(r.param1_start.value_or(0));
  w.put(qx::bit_cast<uint32_t>(r.ext_value1));
  w.put(qx::bit_cast<uint32_t>(r.ext_value2));
  w.put(r.data_kind);
}

std::optional<StreamRequest> read_request(Reader& reader) {
  std::string name(reader.get<uint8_t>(), '\0');
  reader.get_bytes(name.data(), name.size());
  StreamRequest r;
  r.indicator = find_indicator(name);
  for (float& number : r.numbers) reader.get_bytes(&number, sizeof number);
  const bool has_start = reader.get<uint8_t>() != 0;
  const int32_t start = reader.get<int32_t>();
  if (has_start) r.param1_start = start;
  reader.get_bytes(&r.ext_value1, sizeof r.ext_value1);
  reader.get_bytes(&r.ext_value2, sizeof r.ext_value2);
  r.data_kind = reader.get<int32_t>();
  // Checked once, after all the fields: short reads give zeros meanwhile and the reader remembers
  // them.
  if (r.indicator == nullptr || reader.short_of_bytes()) return std::nullopt;
  return r;
}

// Unlike ==, this finds a NaN equal to a NaN of the same bits, and tells 0 from -0. Without it an
// unwritten position, which holds a NaN, would count as changed at each refresh.
bool same_bits(float a, float b) {
  return qx::bit_cast<uint32_t>(a) == qx::bit_cast<uint32_t>(b);
}

}  // namespace

// The indicator is compared by address, and the four numbers by bits, including slots the
// indicator does not use.
bool StreamRequest::operator==(const StreamRequest& other) const {
  if (indicator != other.indicator || param1_start != other.param1_start ||
      data_kind != other.data_kind ||
      !same_bits(ext_value1, other.ext_value1) ||
      !same_bits(ext_value2, other.ext_value2))
    return false;
  for (int k = 0; k < 4; ++k)
    if (!same_bits(numbers[k], other.numbers[k])) return false;
  return true;
}

RunRequest batch_request(const StreamRequest& request, const BarRecord* bars,
                         int32_t count, const float* series) {
  const Indicator& indicator = *request.indicator;
  RunRequest r;
  r.bars = bars;
  r.count = count;
  // Slots from indicator.slots on stay absent. With series_first, slot 0 carries `series` and
  // numbers[0] is ignored.
  for (int k = 0; k < indicator.slots; ++k)
    r.params[static_cast<size_t>(k)] = k == 0 && indicator.series_first
                                           ? Slot::of_series(series)
                                           : Slot::of(request.numbers[k]);
  r.param1_start = request.param1_start;
  r.ext_value1 = request.ext_value1;
  r.ext_value2 = request.ext_value2;
  r.data_kind = request.data_kind;
  return r;
}

std::string describe(const StreamRequest& request) {
  const Indicator& indicator = *request.indicator;
  std::string text = indicator.name;
  // Starts at 1 when slot 0 is the series, since numbers[0] then means nothing.
  for (int k = indicator.series_first ? 1 : 0; k < indicator.slots; ++k) {
    text += ' ';
    if (std::isnan(request.numbers[k]))
      text += "nan";
    else
      append_shortest(text, request.numbers[k]);
  }
  return text;
}

void StreamChange::include(int64_t position) {
  // An empty change has first = 0, so a plain min would stretch the range back to 0: include(97)
  // must give 97 .. 97. A later include(99) gives 97 .. 99, which covers 98 whether or not it
  // changed.
  if (empty()) {
    first = last = position;
    return;
  }
  first = std::min(first, position);
  last = std::max(last, position);
}

std::optional<Stream> Stream::make(const StreamRequest& request,
                                   std::string& error) {
  if (request.indicator == nullptr) {
    error = "no indicator given";
    return std::nullopt;
  }
  Stream s;
  // Set before the calls below, because layout() builds its requests from request_.
  s.request_ = request;
  s.routine_ = find_routine(request.indicator->name, error);
  if (!s.routine_.compute) return std::nullopt;

  // The routine's tests on one bar: every test but that of a bar count.
  const BarRecord one_bar{};
  const float one_value = 0.0f;
  float one_result = 0.0f;
  const RunRequest probe = s.layout(&one_bar, 1, &one_value);
  const Outcome checked = run(s.routine_, *request.indicator, probe,
                              &one_result, Start::kSentinel, nullptr);
  if (checked.refused()) {
    error = refusal_sentence(*request.indicator, checked.verdict, probe);
    return std::nullopt;
  }
  // A run over no bars supplies the return value and look-back answer that the stream reports
  // until its first bar.
  const Outcome empty =
      run(s.routine_, *request.indicator, s.layout(nullptr, 0, nullptr),
          nullptr, Start::kSentinel, nullptr);
  s.returned_ = empty.returned;
  s.lookback_ = empty.lookback;

  // How far back a position's value reaches (beyond which a routine over
  // the last bars gives the value of a routine over all of them), and how
  // far before the newest bar a new or changed bar can change a value.
  // The smoothings' period and weight are their second slot.
  const qx::StreamRule& rule = request.indicator->stream;
  switch (rule.kind) {
    case qx::StreamRule::Kind::kExponential:
      s.method_ = Method::kExponential;
      s.period_ = qx::whole(request.numbers[1]);
      s.keep_ = s.period_;
      return s;
    case qx::StreamRule::Kind::kWeighted:
      // keep_ stays 1 here: a weighted step needs the newest bar and the value before it, which
      // values_ holds.
      s.method_ = Method::kWeighted;
      s.weight_ = request.numbers[1];
      return s;
    case qx::StreamRule::Kind::kWindow:
      break;
  }
  const qx::StreamRule::Reach reach = rule.reach(request.numbers);
  s.reach_ = reach.reach;
  s.back_ = reach.back;
  // The oldest position refreshed lies back_ before the newest and looks back reach_ further; the
  // 1 is the newest bar itself. With reach 4 and back 2, that is 7 bars.
  s.keep_ = s.reach_ + s.back_ + 1;
  return s;
}

StreamChange Stream::push(const BarRecord& bar) { return place(bar, true); }

StreamChange Stream::update(const BarRecord& bar) {
  return place(bar, count_ == 0);
}

// A new bar first gets a sentinel value and a mark of 0, so that values_ and written_ have count_
// entries before a refresh calls set(). An update leaves the old value in place, and set()
// compares against it.
StreamChange Stream::place(const BarRecord& bar, bool append) {
  if (append) {
    bars_.push_back(bar);
    ++count_;
    values_.push_back(sentinel());
    written_.push_back(0);
  } else {
    bars_.back() = bar;
  }
  StreamChange change;
  switch (method_) {
    case Method::kWindow:
      change = refresh_window();
      break;
    case Method::kExponential:
      change = refresh_exponential();
      break;
    case Method::kWeighted:
      change = refresh_weighted();
      break;
  }
  keep_bars();
  return change;
}

// Reports a position only when its bits or its mark differ. A pushed bar whose position the
// routine does not write therefore gives an empty change, since place() has already stored the
// sentinel and 0.
void Stream::set(int64_t position, float value, uint8_t written,
                 StreamChange& change) {
  const auto i = static_cast<size_t>(position);
  if (!same_bits(values_[i], value) || written_[i] != written) {
    change.include(position);
    std::memcpy(&values_[i], &value, sizeof value);
    written_[i] = written;
  }
}

// The routine over the last bars, as many as the newest positions need;
// only positions from the newest back to back_ before it can change.
StreamChange Stream::refresh_window() {
  // With reach 4, back 2 and 100 bars, tail is 7 and offset 93; positions 97 .. 99 are taken from
  // scratch 4 .. 6, and scratch 4 still has its 4 earlier bars. Scratch 0 .. 3 lack their full
  // reach, so they are not copied.
  const int64_t tail = std::min(count_, reach_ + back_ + 1);
  const int64_t offset = count_ - tail;
  scratch_.resize(static_cast<size_t>(tail));
  scratch_written_.resize(static_cast<size_t>(tail));
  // DDEXG adds to what result holds: as the front ends call it, to zeros.
  const bool adds = request_.indicator->reads_result;
  // Needed at each refresh: scratch_ still holds the last call's results, and the routine would
  // add to those.
  if (adds) std::fill(scratch_.begin(), scratch_.end(), 0.0f);
  const Outcome outcome =
      run(routine_, *request_.indicator,
          layout(bars_.data() + (offset - first_bar_), tail, nullptr),
          scratch_.data(), adds ? Start::kAsGiven : Start::kSentinel,
          scratch_written_.data());
  returned_ = outcome.returned;
  lookback_ = outcome.lookback;
  StreamChange change;
  for (int64_t p = std::max<int64_t>(0, count_ - 1 - back_); p < count_; ++p) {
    const auto k = static_cast<size_t>(p - offset);
    set(p, scratch_written_[k] ? scratch_[k] : sentinel(), scratch_written_[k],
        change);
  }
  return change;
}

// While the series is no longer than the period, the routine limits the
// period to the bars so far, so that every value changes with a new bar:
// then the routine over all of them. After that, one step from the value
// before.
StreamChange Stream::refresh_exponential() {
  // bars_[i] is position i in this branch, because keep_bars() drops nothing until there are more
  // than 2 * period_ + 16 bars.
  StreamChange change;
  if (count_ <= period_) {
    series_.resize(static_cast<size_t>(count_));
    for (size_t i = 0; i < series_.size(); ++i)
      std::memcpy(&series_[i], &bars_[i].close, sizeof(float));
    scratch_.resize(series_.size());
    const Outcome outcome = run(routine_, *request_.indicator,
                                layout(nullptr, count_, series_.data()),
                                scratch_.data(), Start::kSentinel, nullptr);
    returned_ = outcome.returned;
    lookback_ = outcome.lookback;
    for (int64_t p = 0; p < count_; ++p)
      set(p, scratch_[static_cast<size_t>(p)], 1, change);
    return change;
  }
  // Steps from the value before the newest bar, so repeated updates of a forming bar all start
  // from the same base and do not compound. returned_ and lookback_ keep what the last full run
  // gave.
  const qx::EmaStep step(period_);
  set(count_ - 1,
      step(bars_.back().close, values_[static_cast<size_t>(count_ - 2)]), 1,
      change);
  return change;
}

// The first bar, and each bar when the weight is above 1, takes the close itself, copied as bytes.
// Otherwise it is one step from the previous value, which an update does not touch.
StreamChange Stream::refresh_weighted() {
  returned_ = 0;
  StreamChange change;
  float value;
  if (count_ == 1 || weight_ > 1.0f)
    std::memcpy(&value, &bars_.back().close, sizeof value);
  else
    value = qx::DmaStep(weight_)(bars_.back().close,
                                 values_[static_cast<size_t>(count_ - 2)]);
  set(count_ - 1, value, 1, change);
  return change;
}

// Holds between keep_ and twice keep_ bars, so that dropping the oldest
// costs a constant per bar.
void Stream::keep_bars() {
  const auto keep = static_cast<size_t>(std::max<int64_t>(1, keep_));
  // The slack of keep + 16 bars spaces out the erasures. With keep 5, nothing goes until the 27th
  // bar is held; then 22 are dropped and first_bar_ grows by 22, so positions still map to the
  // right records.
  if (bars_.size() <= 2 * keep + 16) return;
  const size_t drop = bars_.size() - keep;
  bars_.erase(bars_.begin(), bars_.begin() + static_cast<ptrdiff_t>(drop));
  first_bar_ += static_cast<int64_t>(drop);
}

// The method, reach and keep_ are not stored, since make() derives them from the request. Of each
// bar only the four floats go out.
std::vector<uint8_t> Stream::save() const {
  Writer w;
  w.put_bytes(kMagic, sizeof kMagic);
  w.put(kVersion);
  write_request(w, request_);
  w.put(count_);
  w.put(first_bar_);
  for (const BarRecord& bar : bars_) {
    w.put(bar.high);
    w.put(bar.low);
    w.put(bar.close);
    w.put(bar.volume);
  }
  w.put_bytes(values_.data(), values_.size() * sizeof(float));
  w.put_bytes(written_.data(), written_.size());
  w.put(returned_);
  w.put(lookback_);
  // The sum is computed before put() appends it, so it covers everything but itself.
  w.put(checksum(w.bytes.data(), w.bytes.size()));
  return std::move(w.bytes);
}

std::optional<Stream> Stream::restore(std::span<const uint8_t> bytes,
                                      std::string& error,
                                      const StreamRequest* expected) {
  Reader reader(bytes);
  char magic[sizeof kMagic];
  reader.get_bytes(magic, sizeof magic);
  if (reader.short_of_bytes() || std::memcmp(magic, kMagic, sizeof magic)) {
    error = "not a saved stream (it does not begin with QXSTREAM)";
    return std::nullopt;
  }
  // Tested before the checksum, so that bytes of another version are reported as such and not as
  // damage. A read cut short gives 0, which is refused here too.
  const uint32_t version = reader.get<uint32_t>();
  if (version != kVersion) {
    error = "a saved stream of format version " + std::to_string(version) +
            "; this program reads version " + std::to_string(kVersion);
    return std::nullopt;
  }
  constexpr size_t kSum = sizeof(uint64_t);
  uint64_t stored = 0;
  if (bytes.size() >= sizeof kMagic + sizeof kVersion + kSum)
    std::memcpy(&stored, bytes.data() + bytes.size() - kSum, kSum);
  // The least size is 8 + 4 + 8 = 20 bytes; testing it first keeps the subtraction below from
  // wrapping.
  if (bytes.size() < sizeof kMagic + sizeof kVersion + kSum ||
      checksum(bytes.data(), bytes.size() - kSum) != stored) {
    error = "the saved stream is damaged (its checksum does not match)";
    return std::nullopt;
  }
  const auto damaged = [&error](const char* what) {
    error = std::string("the saved stream is damaged (") + what + ")";
    return std::nullopt;
  };
  // A second reader that ends before the checksum, so that left() counts only state bytes.
  Reader body(bytes.first(bytes.size() - kSum));
  body.get_bytes(magic, sizeof magic);
  (void)body.get<uint32_t>();
  const std::optional<StreamRequest> request = read_request(body);
  if (!request) return damaged("no such request");
  if (expected && !(*request == *expected)) {
    error = "the saved stream is for " + describe(*request) + ", not for " +
            describe(*expected);
    return std::nullopt;
  }
  // Puts the request through the routine's tests again and sets the method and keep_, which the
  // size test below reads.
  std::optional<Stream> s = make(*request, error);
  if (!s) return std::nullopt;
  s->count_ = body.get<int64_t>();
  s->first_bar_ = body.get<int64_t>();
  const int64_t held = s->count_ - s->first_bar_;
  // Fewer bars than this would leave refresh_window() reading before bars_ begins, or
  // refresh_exponential() without its first bars.
  const int64_t needed = std::min(s->count_, std::max<int64_t>(1, s->keep_));
  // Each held bar takes 16 bytes, each position 5 (a value and its mark), and the two final
  // integers 8: 7 bars held of 100 need 112 + 500 + 8 = 620. An exact match before the resizes
  // bounds them by the bytes present. The INT32_MAX limit is there because layout() narrows the
  // count to int32_t.
  if (s->count_ < 0 || s->count_ > INT32_MAX || s->first_bar_ < 0 ||
      held < needed ||
      static_cast<uint64_t>(held) * 16 + static_cast<uint64_t>(s->count_) * 5 +
              8 !=
          body.left())
    return damaged("its sizes do not agree");
  s->bars_.resize(static_cast<size_t>(held));
  for (BarRecord& bar : s->bars_) {
    // Fields that save() does not store become zero.
    bar = BarRecord{};
    body.get_bytes(&bar.high, sizeof(float));
    body.get_bytes(&bar.low, sizeof(float));
    body.get_bytes(&bar.close, sizeof(float));
    body.get_bytes(&bar.volume, sizeof(float));
  }
  s->values_.resize(static_cast<size_t>(s->count_));
  s->written_.resize(static_cast<size_t>(s->count_));
  body.get_bytes(s->values_.data(), s->values_.size() * sizeof(float));
  body.get_bytes(s->written_.data(), s->written_.size());
  s->returned_ = body.get<int32_t>();
  s->lookback_ = body.get<int32_t>();
  for (uint8_t w : s->written_)
    if (w > 1) return damaged("a written mark is neither 0 nor 1");
  return s;
}

// A length of 0 or less becomes 1, which keeps the division in trade() defined. The folder refers
// to the stream, which must outlive it; a bar pushed to the stream by another caller would be the
// one the next update replaces.
TradeFolder::TradeFolder(Stream& stream, int64_t length)
    : stream_(stream), length_(std::max<int64_t>(1, length)) {}

std::optional<StreamChange> TradeFolder::trade(int64_t time, float price,
                                               float size, std::string& error) {
  // Both refusals come before any member changes, so a refused trade leaves the folder and the
  // stream as they were.
  if (!std::isfinite(price) || !std::isfinite(size)) {
    error = "a trade's price and size must be finite numbers";
    return std::nullopt;
  }
  // Floor division, so that bars before time 0 start where they should.
  int64_t start = time / length_ * length_;
  // Integer division rounds toward zero: with length 60, time -1 gives 0, which is later than the
  // trade, so the bar starts at -60.
  if (start > time) start -= length_;
  // Only the bar's start is compared. A trade older than the previous one but within the forming
  // bar is accepted, and its price becomes the close.
  if (bar_ && start < *bar_) {
    error = "a trade at time " + std::to_string(time) +
            " is older than the forming bar, which began at " +
            std::to_string(*bar_);
    return std::nullopt;
  }
  // Spans without trades get no bar: with length 60, a trade at 185 after a bar begun at 0 pushes
  // a single bar, begun at 180.
  const bool opens = !bar_ || start > *bar_;
  if (opens) {
    bar_ = start;
    forming_ = BarRecord{};
    // Seeded from the price, since a low left at 0 would stay below every positive price.
    forming_.high = forming_.low = price;
    volume_ = 0.0;
  }
  forming_.high = std::max(forming_.high, price);
  forming_.low = std::min(forming_.low, price);
  forming_.close = price;
  // Summed in double and rounded to float once per trade: a float total of 16777216 would not grow
  // when 1 is added.
  volume_ += size;
  forming_.volume = static_cast<float>(volume_);
  return opens ? stream_.push(forming_) : stream_.update(forming_);
}

}  // namespace qxhost
