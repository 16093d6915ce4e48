// The live stream against the routine called once over all bars so far,
// after every push and update, for every indicator.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <thread>

#include "host/run.h"
#include "host/stream.h"

namespace {

using qxhost::Stream;
using qxhost::StreamChange;
using qxhost::StreamRequest;

// The numbers fill the slots from the first; slots beyond them keep the defaults of StreamRequest.
// The indicator is dereferenced later without a check, so the name must be a known one.
StreamRequest request_of(const char* name, std::vector<float> numbers,
                         int32_t data_kind = 0, float ext1 = 0.0f,
                         float ext2 = 0.0f) {
  StreamRequest r;
  r.indicator = qxhost::find_indicator(name);
  for (size_t k = 0; k < numbers.size(); ++k) r.numbers[k] = numbers[k];
  r.data_kind = data_kind;
  r.ext_value1 = ext1;
  r.ext_value2 = ext2;
  return r;
}

// What one call over all bars gives.
struct Batch {
  std::vector<float> values;
  // Nonzero where the call wrote the position.
  std::vector<uint8_t> written;
  int32_t returned = 0;
  int32_t lookback = 0;
};

// The reference that streams are measured against: one run of the routine over all the bars, with
// their closes as the series. It is recomputed from nothing on each call, so no state of a stream
// can leak into it.
Batch batch(const StreamRequest& r, const std::vector<BarRecord>& bars) {
  std::string error;
  const qxhost::Routine routine =
      qxhost::find_routine(r.indicator->name, error);
  std::vector<float> series;
  for (const BarRecord& bar : bars) series.push_back(bar.close);
  const qxhost::RunRequest request = qxhost::batch_request(
      r, bars.data(), static_cast<int32_t>(bars.size()), series.data());
  Batch b;
  b.values.resize(bars.size());
  b.written.resize(bars.size());
  // DDEXG adds to a result of zeros, as the front ends call it.
  const bool adds = r.indicator->reads_result;
  // The resize above has set the values to zero, which is what kAsGiven starts from; the other
  // indicators start from sentinels.
  const qxhost::Outcome outcome =
      qxhost::run(routine, *r.indicator, request, b.values.data(),
                  adds ? qxhost::Start::kAsGiven : qxhost::Start::kSentinel,
                  b.written.data());
  // Unwritten positions are all given one bit pattern, so that they can be compared bit for bit
  // with a stream's, whatever the run left there.
  for (size_t i = 0; i < bars.size(); ++i)
    if (!b.written[i]) std::memcpy(&b.values[i], &qxhost::kFirstSentinel, 4);
  b.returned = outcome.returned;
  b.lookback = outcome.lookback;
  return b;
}

// Prices around 100 with repeats, zero, negative and non-finite ones;
// volumes past 2^24 and near the largest float among ordinary ones.
class BarMaker {
 public:
  explicit BarMaker(uint32_t seed) : random_(seed) {}

  // Of 20 draws, one each gives NaN, an infinity, zero and a price from -49 to -0; three repeat,
  // and 13 give a new price from 90 to 109.99. Only a new price is stored in last_, so a repeat is
  // never NaN or infinite.
  float price() {
    switch (pick(20)) {
      case 0:
        return std::numeric_limits<float>::quiet_NaN();
      case 1:
        return pick(2) ? INFINITY : -INFINITY;
      case 2:
        return 0.0f;
      case 3:
        return -static_cast<float>(pick(50));
      case 4:
      case 5:
      case 6:
        return last_;  // unchanged
      default:
        return last_ = static_cast<float>(90 + pick(2000) / 100.0);
    }
  }
  // From 2^24 on neighbouring floats lie 2 apart, so a running sum kept in float would lose small
  // volumes. Two volumes of 3e38 add up to more than the largest float, about 3.4e38.
  float volume() {
    switch (pick(16)) {
      case 0:
        return 16777217.0f + static_cast<float>(pick(1000)) * 2.0f;
      case 1:
        return 3.0e38f;
      case 2:
        return 0.0f;
      case 3:
        return std::numeric_limits<float>::quiet_NaN();
      case 4:
        return -static_cast<float>(pick(100));
      default:
        return static_cast<float>(pick(100000));
    }
  }
  BarRecord bar() {
    BarRecord b{};
    b.close = price();
    // One time in three the high, and likewise the low, is a price of its own, so a bar may have
    // its high below its close or its low above it.
    b.high = pick(3) ? b.close + static_cast<float>(pick(5)) : price();
    b.low = pick(3) ? b.close - static_cast<float>(pick(5)) : price();
    b.volume = volume();
    return b;
  }
  // Each draw advances the generator, so adding, removing or reordering draws changes all later
  // bars of a seed. The standard fixes the output of mt19937, and the plain remainder keeps the
  // bars the same with any library. n must not be 0.
  uint32_t pick(uint32_t n) { return static_cast<uint32_t>(random_() % n); }

 private:
  std::mt19937 random_;
  float last_ = 100.0f;
};

// The bars that a stream holds after the same calls.
void apply(std::vector<BarRecord>& bars, const BarRecord& bar, bool push) {
  // An update before the first bar appends it, as the stream is expected to do; the random steps
  // may well begin with an update.
  if (push || bars.empty())
    bars.push_back(bar);
  else
    bars.back() = bar;
}

// The stream equals the batch, and every position that differs from
// `before` lies in the reported change.
void expect_as_batch(const Stream& stream, const std::vector<BarRecord>& bars,
                     const std::vector<float>& before_values,
                     const std::vector<uint8_t>& before_written,
                     const StreamChange& change, const std::string& where) {
  // The assertions here leave this function but not the test that called it, so a caller that
  // loops must look at HasFatalFailure to stop.
  const Batch b = batch(stream.request(), bars);
  ASSERT_EQ(stream.size(), static_cast<int64_t>(bars.size())) << where;
  EXPECT_EQ(stream.returned(), b.returned) << where;
  EXPECT_EQ(stream.lookback(), b.lookback) << where;
  for (size_t i = 0; i < bars.size(); ++i) {
    // Compared as bits, so that NaNs can match and 0 differs from -0.
    ASSERT_EQ(std::bit_cast<uint32_t>(stream.values()[i]),
              std::bit_cast<uint32_t>(b.values[i]))
        << where << " position " << i;
    ASSERT_EQ(stream.written()[i], b.written[i]) << where << " position " << i;
    // Positions beyond the earlier vectors count as unwritten and holding the first sentinel,
    // which is how a newly pushed bar begins. Passing empty vectors makes every position new in
    // this sense.
    const bool was_written = i < before_written.size() && before_written[i];
    const uint32_t was = i < before_values.size()
                             ? std::bit_cast<uint32_t>(before_values[i])
                             : qxhost::kFirstSentinel;
    const auto p = static_cast<int64_t>(i);
    // The check goes one way: a changed position outside the range fails, while a range wider than
    // needed passes. A caller that passes 0 to size() therefore switches it off.
    if (was != std::bit_cast<uint32_t>(b.values[i]) ||
        was_written != (b.written[i] != 0)) {
      ASSERT_TRUE(change.first <= p && p <= change.last)
          << where << ": position " << i << " changed unreported";
    }
  }
}

struct Case {
  const char* name;
  std::vector<float> numbers;
  int32_t data_kind = 0;
  float ext1 = 0.0f;
  float ext2 = 0.0f;
};

// Periods of 1, equal pairs, and zero and negative shifts stand beside ordinary numbers. EMA 500
// exceeds the 90 bars that a run can reach, so its period stays limited throughout.
const Case kCases[] = {
    {"MTM", {3}},
    {"MTM", {1}},
    {"VROC", {5}},
    {"VR", {4}},
    {"VR", {1}},
    {"VR", {70}},  // longer than the series
    {"VRXG", {4, 2}},
    {"VRXG", {3, 3}},
    {"VRXG", {3, 0}},
    {"VRXG", {5, -3}},
    {"VOLXG", {4, 1, 1.5f}},
    {"VOLXG", {3, 0, 0.0f}},
    {"VOLXG", {4, -2, 1.2f}},
    {"VOLXG", {3, -6, 0.5f}},
    {"CYOVAR", {1, 2, 3, 5}},
    {"CYOVAR", {0, 1, 2, 3}},
    {"KSTVAR", {1, 3, 4, 6}},
    {"DMKI", {4}},
    {"DMKI", {1}},
    {"EMA", {0, 8}},  // the period limited to the bars so far at first
    {"EMA", {0, 1}},
    {"EMA", {0, 500}},
    {"DMA", {0, 0.3f}},
    {"DMA", {0, 1}},
    {"DMA", {0, 1.5f}},
    {"DDEXG", {1, 0}, 2, 2.5f, 0.0f},
    {"DDEXG", {2, 0}, 2, 0.0f, -1.25f},
    {"DDEXG", {7, 0}, 2},
    {"DDEXG", {7, 0}, 1},
    {"DDEXG", {0, 0}, 2},
    {"DDEXG", {1, 0}, 1},
};

// The extValues are left out of the label. describe is found in qxhost through the type of its
// argument.
std::string label(const Case& c) {
  return describe(request_of(c.name, c.numbers, c.data_kind));
}

TEST(Stream, EqualsTheBatchAfterEveryPushAndUpdate) {
  uint32_t seed = 1;
  for (const Case& c : kCases) {
    // The seed runs on across cases, so the second case uses 4 to 6 and no two rounds share their
    // bars. A failure message names the seed and the step, which is enough to repeat it.
    for (int round = 0; round < 3; ++round, ++seed) {
      BarMaker maker(seed);
      const StreamRequest request =
          request_of(c.name, c.numbers, c.data_kind, c.ext1, c.ext2);
      std::string error;
      std::optional<Stream> stream = Stream::make(request, error);
      ASSERT_TRUE(stream) << label(c) << ": " << error;
      std::vector<BarRecord> bars;
      {
        // Before any bar the return value and lookback must already agree with a run over no bars.
        const Batch none = batch(request, bars);
        EXPECT_EQ(stream->returned(), none.returned) << label(c);
        EXPECT_EQ(stream->lookback(), none.lookback) << label(c);
      }
      for (int step = 0; step < 90; ++step) {
        // Three steps in five push, so 90 steps give about 54 bars, with runs of updates to the
        // same bar between them.
        const bool push = maker.pick(5) < 3;
        const BarRecord bar = maker.bar();
        // Copied before the call, because the stream's own values are altered by it.
        const std::vector<float> values(stream->values().begin(),
                                        stream->values().end());
        const std::vector<uint8_t> written(stream->written().begin(),
                                           stream->written().end());
        const StreamChange change =
            push ? stream->push(bar) : stream->update(bar);
        apply(bars, bar, push);
        expect_as_batch(*stream, bars, values, written, change,
                        label(c) + " seed " + std::to_string(seed) + " step " +
                            std::to_string(step));
        if (HasFatalFailure()) return;
      }
    }
  }
}

// Demands the exact range, where the random test accepts one that is too wide. The closes are 1 to
// 4 and the volumes 10 to 40, and the change that is checked is the one from the fourth push.
TEST(Stream, ReportsTheMovesThatAreNotTheNewestPosition) {
  struct Expected {
    Case c;
    StreamChange on_push;  // after the fourth bar of 1..4
  };
  const Expected table[] = {
      // The period limited to 4 bars: every value changes.
      {{"EMA", {0, 10}}, {1, 3}},
      // Position 3 + (-2) = 1 now reports the fourth bar.
      {{"VOLXG", {1, -2, 0.5f}}, {1, 1}},
      // The last bar's volume moves to the new last position.
      {{"DDEXG", {7, 0}, 1}, {2, 3}},
  };
  for (const Expected& e : table) {
    std::string error;
    std::optional<Stream> stream =
        Stream::make(request_of(e.c.name, e.c.numbers, e.c.data_kind), error);
    ASSERT_TRUE(stream) << error;
    StreamChange change;
    for (int i = 1; i <= 4; ++i) {
      BarRecord bar{};
      bar.close = static_cast<float>(i);
      bar.volume = static_cast<float>(10 * i);
      change = stream->push(bar);
    }
    EXPECT_EQ(change.first, e.on_push.first) << label(e.c);
    EXPECT_EQ(change.last, e.on_push.last) << label(e.c);
  }
}

// The refused numbers lie just past accepted ones in kCases: MTM takes 1 but not 0, and VRXG takes
// 3 with 3 but not 3 with 4. DMA takes 1.5, above 1, but not 0.
TEST(Stream, RefusesWhatTheRoutineRefuses) {
  std::string error;
  EXPECT_FALSE(Stream::make(request_of("MTM", {0}), error));
  EXPECT_EQ(error, "MTM: the period N must be at least 1; got 0");
  EXPECT_FALSE(Stream::make(request_of("VRXG", {3, 4}), error));
  EXPECT_FALSE(Stream::make(request_of("DMA", {0, 0}), error));
  // EMA refuses no bars, and a stream of it returns -1 until the first.
  std::optional<Stream> ema = Stream::make(request_of("EMA", {0, 3}), error);
  ASSERT_TRUE(ema);
  EXPECT_EQ(ema->returned(), -1);
  ema->push(BarRecord{});
  EXPECT_EQ(ema->returned(), 0);
}

// Calls of a stream by step number, the same in every process.
struct Script {
  explicit Script(uint32_t seed) : maker(seed) {}
  // The bar is drawn before the choice of push or update. Two scripts with the same seed agree as
  // long as both are advanced through next alone.
  bool next(BarRecord& bar) {
    bar = maker.bar();
    return maker.pick(3) != 0;  // push, else update
  }
  BarMaker maker;
};

TEST(Stream, SavedStateRestoresTheSameStream) {
  for (const Case& c : kCases) {
    const StreamRequest request =
        request_of(c.name, c.numbers, c.data_kind, c.ext1, c.ext2);
    std::string error;
    std::optional<Stream> stream = Stream::make(request, error);
    ASSERT_TRUE(stream);
    Script script(7);
    std::vector<BarRecord> bars;
    for (int step = 0; step < 60; ++step) {
      BarRecord bar;
      const bool push = script.next(bar);
      push ? stream->push(bar) : stream->update(bar);
      apply(bars, bar, push);
      // Restores after steps 3, 10 and so on to 59, nine times for each case.
      if (step % 7 != 3) continue;
      // Continue from the restored copy instead of the original.
      std::optional<Stream> copy =
          Stream::restore(stream->save(), error, &request);
      ASSERT_TRUE(copy) << label(c) << ": " << error;
      // Later steps run on the copy, so state that was lost in saving would show at a later
      // comparison even if the values agree now.
      stream = std::move(copy);
      expect_as_batch(*stream, bars, {}, {}, StreamChange{0, stream->size()},
                      label(c) + " restored at " + std::to_string(step));
    }
  }
}

TEST(Stream, RefusesOtherVersionsOtherRequestsAndDamagedBytes) {
  const StreamRequest request = request_of("VR", {5});
  std::string error;
  std::optional<Stream> stream = Stream::make(request, error);
  ASSERT_TRUE(stream);
  BarMaker maker(3);
  for (int i = 0; i < 20; ++i) stream->push(maker.bar());
  const std::vector<uint8_t> saved = stream->save();

  const StreamRequest other = request_of("VR", {6});
  // The request is optional in restore; when given, it must match the saved one. The calls below
  // leave it out and test the bytes alone.
  EXPECT_FALSE(Stream::restore(saved, error, &other));
  EXPECT_EQ(error, "the saved stream is for VR 5, not for VR 6");

  std::vector<uint8_t> version = saved;
  // Byte 8 belongs to the version. The message must be the one about the version, not the one
  // about damage, although the bytes no longer match what was saved.
  version[8] = 2;
  EXPECT_FALSE(Stream::restore(version, error));
  EXPECT_EQ(error,
            "a saved stream of format version 2; this program reads version 1");

  EXPECT_FALSE(Stream::restore(std::vector<uint8_t>{'x', 'y'}, error));
  EXPECT_NE(error.find("not a saved stream"), std::string::npos);

  // Every single flipped bit past the version, and every shortened copy.
  for (size_t i = 12; i < saved.size(); ++i) {
    std::vector<uint8_t> damaged = saved;
    damaged[i] ^= static_cast<uint8_t>(1u << (i % 8));
    ASSERT_FALSE(Stream::restore(damaged, error)) << "byte " << i;
    ASSERT_NE(error.find("damaged"), std::string::npos) << error;
    ASSERT_FALSE(
        Stream::restore(std::span<const uint8_t>(saved.data(), i), error))
        << "first " << i << " bytes";
  }
}

// A process that feeds a stream and saves its state after every call is
// killed; the last state it saved restores to the stream of its bars.
TEST(Stream, RestartsFromTheLastSavedStateAfterAKill) {
  const StreamRequest request = request_of("VRXG", {6, 3});
  // A writable array, since mkdtemp puts the chosen name in place of the X's.
  char folder[] = "/tmp/qxstream.XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/state";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::string error;
    std::optional<Stream> stream = Stream::make(request, error);
    Script script(11);
    // The loop has no end, so the child never returns into GoogleTest and runs no other test; the
    // parent's SIGKILL stops it.
    for (uint32_t step = 1;; ++step) {
      BarRecord bar;
      script.next(bar) ? stream->push(bar) : stream->update(bar);
      std::vector<uint8_t> state = stream->save();
      // Written beside the real file and renamed over it, which POSIX does atomically: the parent
      // finds either the previous state or the new one, never half of one. The inner scope closes
      // the stream, and so flushes it, before the rename.
      const std::string part = path + ".part";
      {
        std::ofstream out(part, std::ios::binary);
        // The step number goes first, so that the parent knows how many calls to replay for the
        // state that follows it.
        out.write(reinterpret_cast<const char*>(&step), sizeof step);
        out.write(reinterpret_cast<const char*>(state.data()),
                  static_cast<std::streamsize>(state.size()));
      }
      std::rename(part.c_str(), path.c_str());
    }
  }
  // Killed mid-stream once it has made a good number of calls.
  for (int wait = 0; wait < 2000; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::ifstream in(path, std::ios::binary);
    uint32_t step = 0;
    if (in.read(reinterpret_cast<char*>(&step), sizeof step) && step > 300)
      break;
  }
  kill(child, SIGKILL);
  int status = 0;
  // After this the child is gone and the file can no longer change under the reads below.
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));

  std::ifstream in(path, std::ios::binary);
  uint32_t steps = 0;
  in.read(reinterpret_cast<char*>(&steps), sizeof steps);
  // Reads on from the fifth byte, after the step number. Stream buffer iterators keep bytes that
  // look like white space, and the extra parentheses keep the line from declaring a function.
  const std::vector<uint8_t> state((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  std::remove(path.c_str());
  rmdir(folder);
  ASSERT_GT(steps, 0u);
  std::string error;
  std::optional<Stream> stream = Stream::restore(state, error, &request);
  ASSERT_TRUE(stream) << error;

  // The child's seed again: replaying the saved number of steps rebuilds its bars, and leaves the
  // script where the child went on from that save.
  Script script(11);
  std::vector<BarRecord> bars;
  for (uint32_t step = 1; step <= steps; ++step) {
    BarRecord bar;
    const bool push = script.next(bar);
    apply(bars, bar, push);
  }
  expect_as_batch(*stream, bars, {}, {}, StreamChange{0, stream->size()},
                  "restored after " + std::to_string(steps) + " calls");
  // The restored stream must also continue correctly, not just show the right values.
  for (int more = 0; more < 30; ++more) {
    BarRecord bar;
    const bool push = script.next(bar);
    const StreamChange change = push ? stream->push(bar) : stream->update(bar);
    apply(bars, bar, push);
    expect_as_batch(*stream, bars, {}, {}, StreamChange{0, stream->size()},
                    "after the restart, call " + std::to_string(more));
    (void)change;
  }
}

TEST(TradeFolder, FoldsTradesIntoBarsOfTheirLength) {
  std::string error;
  std::optional<Stream> stream = Stream::make(request_of("VROC", {1}), error);
  ASSERT_TRUE(stream);
  qxhost::TradeFolder folder(*stream, 60);
  // The first three trades fall in the bar from 0 to 59. The trade at 30 arrives after the one at
  // 59 and is accepted, because its bar is still forming; as the last to arrive it sets the close,
  // 9. The volume is 1 + 2 + 4 = 7. Time 60 opens the second bar, with volume 5 + 1 = 6.
  const struct {
    int64_t time;
    float price, size;
  } trades[] = {{0, 10, 1}, {59, 12, 2}, {30, 9, 4}, {60, 11, 5}, {61, 11, 1}};
  for (const auto& t : trades)
    ASSERT_TRUE(folder.trade(t.time, t.price, t.size, error)) << error;
  std::vector<BarRecord> bars(2);
  bars[0].high = 12, bars[0].low = 9, bars[0].close = 9, bars[0].volume = 7;
  bars[1].high = 11, bars[1].low = 11, bars[1].close = 11, bars[1].volume = 6;
  expect_as_batch(*stream, bars, {}, {}, StreamChange{0, 1}, "folded");

  // Time 59 was accepted earlier but belongs to a bar that the trade at 60 has closed.
  EXPECT_FALSE(folder.trade(59, 10, 1, error));
  EXPECT_EQ(error,
            "a trade at time 59 is older than the forming bar, which began at "
            "60");
  // The time fits the forming bar, so it is the NaN price that is refused.
  EXPECT_FALSE(folder.trade(70, NAN, 1, error));
}

}  // namespace
