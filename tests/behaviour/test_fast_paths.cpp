// Every indicator routine of the module against its straightforward
// reference, bit for bit over the whole result buffer, on random requests:
// realistic bars, bars built to break the exactness of carried sums, special
// values, many periods and every length around the block boundaries.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "indicators/columns.h"
#include "indicators/lanes/avx2.h"
#include "indicators/position_block.h"
#include "indicators/vrxg.h"
#include "tests/harness/host_request.h"
#include "tests/harness/module.h"
#include "tests/harness/request.h"
#include "tests/reference/reference.h"

namespace qxtest {
namespace {

std::size_t as_index(int i) { return static_cast<std::size_t>(i); }

constexpr int kBlock = qx::kPositionBlock;
constexpr int kChunk = qx::kChunk;
constexpr float kTile = static_cast<float>(qx::kWindowTile);

class Random {
 public:
  explicit Random(uint32_t seed) : engine_(seed) {}
  uint32_t bits() { return static_cast<uint32_t>(engine_()); }
  // Uniform in [0, 1).
  double unit() { return (bits() >> 8) * (1.0 / 16777216.0); }
  double uniform(double low, double high) {
    return low + (high - low) * unit();
  }
  int32_t integer(int32_t low, int32_t high) {  // inclusive
    return low +
           static_cast<int32_t>(bits() % static_cast<uint32_t>(high - low + 1));
  }
  bool chance(double p) { return unit() < p; }
  template <class T>
  const T& pick(const std::vector<T>& values) {
    return values[bits() % values.size()];
  }

 private:
  std::mt19937 engine_;
};

float two_decimals(double x) {
  return static_cast<float>(std::round(x * 100.0) / 100.0);
}

// Values that break arithmetic: NaNs of several payloads and both kinds,
// infinities, signed zeros, subnormals, the extremes of the range.
const std::vector<float>& special_values() {
  static const std::vector<float> values = {
      std::bit_cast<float>(0x7FC00000u),
      std::bit_cast<float>(0xFFC00000u),
      std::bit_cast<float>(0x7FC12345u),
      std::bit_cast<float>(0x7F812345u),
      std::bit_cast<float>(0xFFA00001u),
      std::numeric_limits<float>::infinity(),
      -std::numeric_limits<float>::infinity(),
      -0.0f,
      0.0f,
      std::bit_cast<float>(0x00000001u),
      std::bit_cast<float>(0x00400000u),
      std::bit_cast<float>(0x80000003u),
      std::numeric_limits<float>::max(),
      -std::numeric_limits<float>::max(),
      std::numeric_limits<float>::min(),
      16777217.0f,
      -1.0f};
  return values;
}

enum class Flavour {
  kRealistic,   // two-decimal random walk, whole-number volumes
  kWideWhole,   // whole-number volumes up to 2^40
  kNearLimit,   // volumes of a common unit summing close to 2^53 units
  kDyadic,      // fractional volumes of a power-of-two unit
  kFractional,  // two-decimal volumes: no small common unit
  kMixed,       // magnitudes from subnormal to 1e38, either sign
  kSpecial,     // realistic with special values sprinkled in every field
  kFlat,        // mostly unchanged closes, zero and minus-zero volumes
  kFullFloats,  // every significand bit in use, prices spread over ~3.7x
  kCount
};

const char* flavour_name(Flavour f) {
  static const char* const names[] = {"realistic", "wide whole", "near limit",
                                      "dyadic",    "fractional", "mixed",
                                      "special",   "flat",       "full floats"};
  return names[static_cast<int>(f)];
}

std::vector<BarRecord> make_bars(Random& rng, Flavour flavour, int count) {
  std::vector<BarRecord> bars(as_index(count));
  double close = rng.uniform(5, 200);
  const int unit_exponent = rng.integer(-40, 40);
  int spread = 0;
  while ((1 << spread) < count) ++spread;
  const int near_shift = 53 - 24 - spread + rng.integer(-1, 1);
  for (int i = 0; i < count; ++i) {
    BarRecord& bar = bars[as_index(i)];
    std::memset(&bar, kJunk, sizeof bar);
    close = std::max(0.01, close + std::round(rng.uniform(-4, 4)) / 100.0 *
                                       (rng.chance(0.3) ? 10 : 1));
    bar.close = two_decimals(close);
    bar.high = two_decimals(close + rng.uniform(0, 2));
    bar.low = two_decimals(std::max(0.0, close - rng.uniform(0, 2)));
    bar.volume = rng.chance(0.05)
                     ? 0.0f
                     : static_cast<float>(std::floor(rng.uniform(0, 2e6)));
    switch (flavour) {
      case Flavour::kRealistic:
      case Flavour::kCount:
        break;
      case Flavour::kWideWhole:
        bar.volume =
            static_cast<float>(std::floor(std::pow(2.0, rng.uniform(0, 40))));
        break;
      case Flavour::kNearLimit: {
        // One bar holds the unit itself, so that it is the common unit;
        // the rest make the total land within a factor 2 of 2^53 units.
        const double significand =
            i == count / 2 ? 1.0 : rng.integer(1, 1 << 24) - 1;
        const int exponent =
            i == count / 2 ? unit_exponent : unit_exponent + near_shift;
        bar.volume = static_cast<float>(std::ldexp(significand, exponent) *
                                        (rng.chance(0.2) ? -1 : 1));
        break;
      }
      case Flavour::kDyadic:
        bar.volume = static_cast<float>(
            std::ldexp(rng.integer(0, 1 << 20), -rng.integer(0, 12)));
        break;
      case Flavour::kFractional:
        bar.volume = two_decimals(rng.uniform(0, 1e5));
        break;
      case Flavour::kMixed:
        bar.volume = static_cast<float>(std::pow(10.0, rng.uniform(-45, 38)) *
                                        (rng.chance(0.3) ? -1 : 1));
        bar.high =
            static_cast<float>(bar.high * std::pow(10.0, rng.uniform(-30, 30)));
        bar.low =
            static_cast<float>(bar.low * std::pow(10.0, rng.uniform(-30, 30)));
        break;
      case Flavour::kSpecial: {
        float* fields[] = {&bar.high, &bar.low, &bar.close, &bar.volume};
        for (float* field : fields)
          if (rng.chance(0.04)) *field = rng.pick(special_values());
        break;
      }
      case Flavour::kFullFloats:
        // Within a factor 4, not 2: a difference of two of them need not
        // be a float.
        bar.close = static_cast<float>(rng.uniform(1.05, 3.8));
        bar.high = static_cast<float>(bar.close * rng.uniform(1.0, 1.02));
        bar.low = static_cast<float>(bar.close / rng.uniform(1.0, 1.02));
        bar.volume = static_cast<float>(rng.uniform(0, 3e4));
        break;
      case Flavour::kFlat:
        bar.close = rng.chance(0.8) ? 7.0f : 7.01f;
        bar.high = rng.chance(0.5) ? 9.0f : bar.close;
        bar.low = rng.chance(0.5) ? 5.0f : bar.close;
        bar.volume = rng.pick(std::vector<float>{
            0.0f, -0.0f, -0.0f, 1.0f, std::bit_cast<float>(0x00000001u)});
        break;
    }
  }
  return bars;
}

// A series for the smoothing routines.
std::vector<float> make_series(Random& rng, Flavour flavour, int count) {
  std::vector<float> values(as_index(count));
  double x = rng.uniform(1, 100);
  for (int i = 0; i < count; ++i) {
    x = std::max(0.01, x + rng.uniform(-1, 1));
    values[as_index(i)] = two_decimals(x);
    if (flavour == Flavour::kMixed)
      values[as_index(i)] = static_cast<float>(
          std::pow(10.0, rng.uniform(-45, 38)) * (rng.chance(0.3) ? -1 : 1));
    if (flavour == Flavour::kSpecial && rng.chance(0.03))
      values[as_index(i)] = rng.pick(special_values());
  }
  return values;
}

using Host = HostRequest;

// Marks an absent parameter in the list given to make_host.
const uint32_t kAbsentBits = 0xFFFFFFFFu;

Host make_host(std::vector<BarRecord> bars, const std::vector<float>& numbers) {
  Host host(std::move(bars), numbers);
  for (auto& p : host.params)
    if (p && std::bit_cast<uint32_t>((*p)[0]) == kAbsentBits) p.reset();
  std::memset(&host.ext, kJunk, sizeof host.ext);
  return host;
}

std::string describe(const Host& host) {
  std::ostringstream out;
  out << host.result.size() << " bars, param1Start " << host.param1_start
      << ", dataKind " << host.data_kind << ", params";
  for (const auto& p : host.params) {
    if (!p)
      out << " absent";
    else
      out << " " << (*p)[0];
  }
  return out.str();
}

using Reference = PlainRoutine;

// Whether two calls gave the same answer and the same bits in every
// position of result; `which` names the second one in the failure.
bool same_outcome(const CallResult& got, const CallResult& expected,
                  const std::string& context, const char* which) {
  if (got.returned != expected.returned) {
    ADD_FAILURE() << context << ": returned " << got.returned << ", " << which
                  << " " << expected.returned;
    return false;
  }
  for (size_t i = 0; i < got.result.size(); ++i) {
    const uint32_t g = std::bit_cast<uint32_t>(got.result[i]);
    const uint32_t e = std::bit_cast<uint32_t>(expected.result[i]);
    if (g != e) {
      ADD_FAILURE() << context << ": position " << i << " holds " << std::hex
                    << g << ", " << which << " " << e << std::dec << " ("
                    << got.result[i] << " against " << expected.result[i]
                    << ")";
      return false;
    }
  }
  return true;
}

#if !defined(_WIN32)
// The indicator's routine over columns (the front ends' form), or null for
// a look-back query.
qx::over_columns::Routine over_columns(Export id) {
  switch (id) {
#define QX_CASE(name) \
  case Export::name:  \
    return &qx::over_columns::name;
    QX_FOR_EACH_INDICATOR(QX_CASE)
#undef QX_CASE
    default:
      return nullptr;
  }
}

// The same request with its bars as four columns and no records: the
// record's bars pointer is null, so that a read of it fails.
CallResult call_over_columns(qx::over_columns::Routine routine,
                             const Host& host) {
  std::vector<float> fields[4];
  for (const BarRecord& bar : host.bars) {
    fields[0].push_back(bar.high);
    fields[1].push_back(bar.low);
    fields[2].push_back(bar.close);
    fields[3].push_back(bar.volume);
  }
  const qx::ColumnBars columns{fields[0].data(), fields[1].data(),
                               fields[2].data(), fields[3].data()};
  return call_plain(
      [routine, &columns](const CalcRequest* record) {
        if (record == nullptr) return routine(nullptr, columns);
        CalcRequest without_records = *record;
        without_records.bars = nullptr;
        return routine(&without_records, columns);
      },
      host);
}
#endif

// Calls the export and the reference on two layouts of the same request and
// expects the same answer and the same bits in every position of result;
// natively the routine over columns too.
bool same_as_reference(Export id, Reference reference, const Host& host,
                       const std::string& what) {
  const CallResult got = call_export(id, host);
  const CallResult expected = call_plain(reference, host);
  const std::string context = what + ": " + describe(host);
  if (!same_outcome(got, expected, context, "reference")) return false;
#if !defined(_WIN32)
  if (!host.declared_count)
    if (const auto routine = over_columns(id))
      if (!same_outcome(call_over_columns(routine, host), got, context,
                        "over records"))
        return false;
#endif
  return !testing::Test::HasFailure();
}

// A period as the host might give it: whole, with a fraction, at the block
// boundaries, and now and then one that the routine refuses.
float pick_period(Random& rng) {
  static const std::vector<float> periods = {1,
                                             2,
                                             3,
                                             kBlock - 1,
                                             kBlock,
                                             kBlock + 1,
                                             2 * kBlock,
                                             10,
                                             10.7f,
                                             26,
                                             26,
                                             250,
                                             kTile - 1,
                                             kTile,
                                             kTile + 1,
                                             2 * kTile + 1,
                                             4.5f,
                                             17,
                                             0.5f,
                                             -3,
                                             std::bit_cast<float>(0x7FC00000u)};
  return rng.chance(0.2) ? static_cast<float>(rng.integer(1, 80))
                         : rng.pick(periods);
}

// A length for a first written position `first`: every length around the
// first block and chunk boundaries, and random ones.
int pick_count(Random& rng, int first) {
  first = std::max(0, std::min(first, 600));
  if (rng.chance(0.15))
    return first + rng.integer(1, 2) * kChunk + rng.integer(-1, 1);
  if (rng.chance(0.6))
    return std::max(0, first + rng.integer(0, 4) * kBlock + rng.integer(-1, 1));
  return rng.integer(0, first + 300);
}

Flavour pick_flavour(Random& rng) {
  return static_cast<Flavour>(
      rng.integer(0, static_cast<int>(Flavour::kCount) - 1));
}

int first_position(float period) {
  const float clipped = std::isnan(period) ? 0.0f : period;
  return std::max(1, static_cast<int>(std::min(clipped, 1e6f)));
}

// Runs `cases` random requests built by `make` through one export.
void compare_routine(Export id, Reference reference, uint32_t seed,
                     const std::function<Host(Random&, Flavour)>& make,
                     int cases = 400) {
  Random rng(seed);
  for (int c = 0; c < cases; ++c) {
    const Flavour flavour = pick_flavour(rng);
    const Host host = make(rng, flavour);
    std::ostringstream what;
    what << "case " << c << " (" << flavour_name(flavour) << ")";
    if (!same_as_reference(id, reference, host, what.str())) return;
  }
}

// Routines with one period in param1 and no other parameter.
Host one_period(Random& rng, Flavour flavour) {
  const float period = pick_period(rng);
  Host host = make_host(
      make_bars(rng, flavour, pick_count(rng, first_position(period))),
      {period});
  return host;
}

TEST(FastPaths, MomentumAndVolumeRateOfChange) {
  compare_routine(Export::MTM, qxref::mtm, 101, one_period);
  compare_routine(Export::VROC, qxref::vroc, 102, one_period);
}

TEST(FastPaths, VolumeRatio) {
  compare_routine(Export::VR, qxref::vr, 201, one_period);
}

TEST(FastPaths, VolumeRatioLongWindows) {
  // Long series at the periods that the carried sums serve, on bars that
  // keep them exact and on bars that do not.
  Random rng(202);
  for (int c = 0; c < 24; ++c) {
    const Flavour flavour = c % 2 ? Flavour::kRealistic : pick_flavour(rng);
    const float period = rng.pick(std::vector<float>{10, 26, 250});
    const Host host = make_host(make_bars(rng, flavour, 2000), {period});
    if (!same_as_reference(Export::VR, qxref::vr, host, flavour_name(flavour)))
      return;
  }
}

TEST(FastPaths, WindowsLongEnoughForTheWidePath) {
  // Windows whose additions (positions times the values each adds; a
  // quarter of that for single values, see
  // qx::wide_lanes_worthwhile_for_floats) reach qx::kWideWork, so that the
  // module asks for the wide path (taken where the processor has it; the
  // SSE2 path in the build without it), on every kind of bars.
  const struct {
    Export id;
    Reference reference;
    std::vector<float> numbers;
    int count;
    int64_t additions;
  } cases[] = {
      {Export::VR, qxref::vr, {300}, 4000, 3700 * 300},
      {Export::VR, qxref::vr, {1100}, 2100, 1000 * 1100},
      {Export::DMKI, qxref::dmki, {300}, 4000, 3700 * 299},
      {Export::DMKI, qxref::dmki, {1100}, 2100, 1000 * 1099},
      {Export::VOLXG, qxref::volxg, {300, 2, 1.5f}, 8000, 7698 * 300 / 4},
      {Export::VOLXG, qxref::volxg, {1100, -7, 2}, 3000, 1893 * 1100 / 4},
      {Export::VRXG, qxref::vrxg, {100, 100}, 6000, 5900 * 100 / 4},
      {Export::VRXG, qxref::vrxg, {300, 40}, 14000, 13700 * 40 / 4},
  };
  Random rng(203);
  for (const auto& c : cases) {
    ASSERT_GE(c.additions, qx::kWideWork);
    for (int f = 0; f < static_cast<int>(Flavour::kCount); ++f) {
      const Flavour flavour = static_cast<Flavour>(f);
      const Host host = make_host(
          make_bars(rng, flavour, c.count + rng.integer(0, 40)), c.numbers);
      if (!same_as_reference(c.id, c.reference, host, flavour_name(flavour)))
        return;
    }
  }
}

TEST(FastPaths, VolumeRatioAtTheEdgeOfExactness) {
  // Volumes of a common unit 2^q whose magnitudes add up to just below, at
  // and just above 2^53 units: sums carried from position to position are
  // exact only below, and the module must tell the cases apart exactly.
  for (int q : {-149, -20, 0, 7, 60}) {
    for (int64_t excess : {-2, -1, 0, 1}) {
      std::vector<BarRecord> bars(40);
      for (size_t i = 0; i < bars.size(); ++i) {
        std::memset(&bars[i], kJunk, sizeof bars[i]);
        bars[i].close = i % 3 == 0 ? 10.0f : (i % 3 == 1 ? 11.0f : 10.5f);
        bars[i].volume = 0.0f;
      }
      // Bar 1 holds the unit itself; the rest of the units go, in pieces
      // that a float holds exactly, to bars 2, 3, ... with alternating sign.
      bars[1].volume = std::ldexp(1.0f, q);
      int64_t remaining = (int64_t{1} << 53) + excess - 1;
      for (size_t i = 2; i < bars.size() && remaining > 0; ++i) {
        int shift = 0;
        while ((remaining >> shift) >= (int64_t{1} << 24)) ++shift;
        const int64_t piece = (remaining >> shift) << shift;
        const float magnitude =
            std::ldexp(static_cast<float>(piece >> shift), q + shift);
        bars[i].volume = i % 2 ? -magnitude : magnitude;
        remaining -= piece;
      }
      for (float period : {1.0f, 2.0f, 3.0f, 10.0f, 39.0f}) {
        const Host host = make_host(bars, {period});
        std::ostringstream what;
        what << "unit 2^" << q << ", 2^53 " << (excess >= 0 ? "+ " : "- ")
             << std::abs(excess) << " units";
        if (!same_as_reference(Export::VR, qxref::vr, host, what.str())) return;
      }
    }
  }
}

TEST(FastPaths, VolumeRatioOneUnitPastExactness) {
  // Bar p holds the volumes' unit 2^q and rises; bar p + g, g bars later,
  // holds 2^53 units and rises; the bars between them are unchanged with no
  // volume, the bars after them fall with 2 units each, the bars before
  // them hold nothing. Every window holding bars p and p + g sums to
  // 2^53 + 1 units, which a double cannot hold: a sum carried through it
  // loses the unit, and once both bars have left the window the carried
  // up-volume is -1 unit instead of 0. The module must notice, at bar 1,
  // at the first bar of a chunk and inside one, and give the reference's
  // afresh sums; without bar p the volumes would be multiples of 2^(q+1)
  // whose carried sums are exact.
  for (int q : {-149, -20, 0, 60}) {
    for (int n : {6, 9}) {
      for (int g : {4, 5}) {
        for (int p : {1, n + 1, n + 1 + 100, n + 1 + kChunk}) {
          const int count = p + g + n + 12;
          std::vector<BarRecord> bars(as_index(count), junk_bar());
          float close = 10.0f;
          for (int k = 0; k < count; ++k) {
            if (k == p || k == p + g) close += 1.0f;
            if (k > p + g) close -= 0.25f;
            bars[as_index(k)].close = close;
          }
          bars[as_index(p)].volume = std::ldexp(1.0f, q);
          bars[as_index(p + g)].volume = std::ldexp(1.0f, q + 53);
          for (int k = p + g + 1; k < count; ++k)
            bars[as_index(k)].volume = std::ldexp(1.0f, q + 1);
          std::ostringstream what;
          what << "unit 2^" << q << ", period " << n << ", unit at bar " << p
               << ", 2^53 units at bar " << p + g;
          if (!same_as_reference(Export::VR, qxref::vr,
                                 make_host(bars, {static_cast<float>(n)}),
                                 what.str()))
            return;
        }
      }
    }
  }
}

TEST(FastPaths, VolumeRatioWholeVolumesBeforeAFinerUnit) {
  // The bars up to the end of the first chunk of positions with volumes
  // that add up to about 2^30, then volumes of the unit 2^-30, for which
  // sums are exact only below 2^23: sums running from bar 1 on would lose
  // the unit, so the module must count what the first bars add, whether
  // they are small whole numbers that it checks in bulk or numbers that it
  // looks at one by one.
  const float edge = 4194304.0f;  // 2^22
  for (float first :
       {edge, -edge, edge - 1.0f, edge + 1.0f, edge - 0.5f, 2.0f * edge}) {
    for (int n : {3, 10}) {
      std::vector<BarRecord> bars(700, junk_bar());
      for (size_t k = 0; k < bars.size(); ++k) {
        bars[k].close = k % 2 ? 11.0f : 10.0f;
        bars[k].volume = static_cast<int>(k) < n + kChunk
                             ? first
                             : (k % 2 ? std::ldexp(1.0f, -30) : 1.0f);
      }
      std::ostringstream what;
      what << "volumes " << first << " then 2^-30, period " << n;
      if (!same_as_reference(Export::VR, qxref::vr,
                             make_host(bars, {static_cast<float>(n)}),
                             what.str()))
        return;
    }
  }
}

// Ratios at period 3 over bars that rise, fall (volume 100) and stay
// unchanged (volume 0) in turn: every window holds one bar of each kind, so
// the ratio at positions k, k + 1, k + 2 is the volume of the rising bar k.
std::vector<BarRecord> ratio_runs(const std::vector<float>& rising_volumes) {
  std::vector<BarRecord> bars(3 * rising_volumes.size() + 1, junk_bar());
  bars[0].close = 10.0f;
  for (size_t k = 1; k < bars.size(); ++k) {
    const size_t kind = (k - 1) % 3;
    bars[k].close = kind == 0 ? 11.0f : 10.0f;
    bars[k].volume =
        kind == 0 ? rising_volumes[(k - 1) / 3] : (kind == 1 ? 100.0f : 0.0f);
  }
  return bars;
}

TEST(FastPaths, SumsInTheirOrderAtAnExactTie) {
  // Three single-precision values whose sum newest first ties with the
  // newest value once divided by 3, and in any other order does not:
  // a, b, b = 1, 1 + 2^-23, 1 + 2^-23 gives (a + b) + b = 3 (two ties
  // rounded to even), and (b + b) + a = 3 + 2^-22. Placed at a position in
  // a full block of positions and at one in the tail after the last block.
  const float one = 1.0f, above = 1.0f + std::ldexp(1.0f, -23);

  // VRXG, N 3, M 3: averages from position 5, blocks 5 .. 36, tail 37 ..
  // 45. The ratios at t - 2, t - 1 are `above` and at t 1, equal to its
  // average: not below it, so t + 1, though at its own average, is no
  // crossing. Summed in another order, the average at t is `above`.
  for (int tie : {13, 40}) {
    std::vector<float> rising(15, 2.0f);
    rising[as_index((tie - 4) / 3)] = above;
    rising[as_index((tie - 1) / 3)] = one;
    Host host = make_host(ratio_runs(rising), {3, 3});
    const CallResult got = call_export(Export::VRXG, host);
    EXPECT_EQ(std::bit_cast<uint32_t>(got.result[as_index(tie + 1)]),
              std::bit_cast<uint32_t>(0.0f))
        << "VRXG tie at " << tie;
    if (!same_as_reference(Export::VRXG, qxref::vrxg, host,
                           "VRXG tie at " + std::to_string(tie)))
      return;
  }

  // VOLXG, N 3, S 0, K 1: positions 3 .. 41, blocks from 3, the last
  // partial one 35 .. 41. Bar i's volume equals the average of bars i - 2
  // .. i summed newest first, so it is no surge; summed oldest first the
  // average would be 1 and it would be one.
  for (int tie : {10, 38}) {
    std::vector<BarRecord> bars(42, junk_bar());
    for (BarRecord& bar : bars) bar.volume = 4.0f;
    bars[as_index(tie - 2)].volume = one;
    bars[as_index(tie - 1)].volume = above;
    bars[as_index(tie)].volume = above;
    Host host = make_host(bars, {3, 0, 1});
    const CallResult got = call_export(Export::VOLXG, host);
    EXPECT_EQ(std::bit_cast<uint32_t>(got.result[as_index(tie)]),
              std::bit_cast<uint32_t>(0.0f))
        << "VOLXG tie at " << tie;
    if (!same_as_reference(Export::VOLXG, qxref::volxg, host,
                           "VOLXG tie at " + std::to_string(tie)))
      return;
  }
}

TEST(FastPaths, HighLowExtensionWithAPositionsOwnPricesApart) {
  // The earlier highs and lows of every window lie within a factor 2 of
  // each other, where single-precision differences would be exact; a
  // position's own high and low lie far from them, where they are not.
  // That position's bar is an earlier bar of no other position of its
  // chunk when it is the chunk's last: the series' last bar, and the last
  // bar of a full first chunk.
  Random rng(603);
  for (int n : {5, 40}) {
    for (int apart : {n + 30, n + kChunk - 1}) {
      std::vector<BarRecord> bars(
          as_index(apart + 1 + (apart > n + 30 ? 20 : 0)), junk_bar());
      for (BarRecord& bar : bars) {
        bar.high = static_cast<float>(rng.uniform(1.5, 1.9));
        bar.low = static_cast<float>(rng.uniform(1.0, 1.4));
      }
      // Every difference from the own high is inexact in single
      // precision, and the up-volume sum small beside the down-volume sum,
      // so that the ratio shows every bit of it.
      bars[as_index(apart)].high = 4.3f;
      bars[as_index(apart)].low = -1e4f;
      std::ostringstream what;
      what << "period " << n << ", own prices apart at " << apart;
      if (!same_as_reference(Export::DMKI, qxref::dmki,
                             make_host(bars, {static_cast<float>(n)}),
                             what.str()))
        return;
    }
  }
}

TEST(FastPaths, HighLowExtensionAcrossALevelOfPrices) {
  // Prices three times as high as elsewhere on the bars before a fall, or
  // on three bars of a spike: the windows that reach over the edge compare
  // prices whose differences are inexact in single precision, those on
  // either side only prices within a factor 2. The edges sit at every
  // offset from the first position up to past the first blocks, and around
  // the end of the first chunk, so that positions computed together in one
  // tile see both. Elsewhere highs and lows vary little, so that the down
  // sums of the positions after the high prices are large beside their up
  // sums and show every bit of their differences in the ratio.
  std::vector<int> offsets(72);
  std::iota(offsets.begin(), offsets.end(), 0);
  offsets.insert(offsets.end(), {255, 256, 257, 300});
  Random rng(604);
  for (int n : {5, 40, 250}) {
    for (int after : offsets) {
      for (bool spike : {false, true}) {
        const int edge = n + after;
        std::vector<BarRecord> bars(as_index(edge + 420), junk_bar());
        for (size_t i = 0; i < bars.size(); ++i) {
          const int bar = static_cast<int>(i);
          const bool high = spike ? edge <= bar && bar < edge + 3 : bar < edge;
          bars[i].high = static_cast<float>(high ? rng.uniform(3.5, 3.9)
                                                 : rng.uniform(1.25, 1.2501));
          bars[i].low = static_cast<float>(high ? rng.uniform(3.0, 3.4)
                                                : rng.uniform(1.05, 1.0501));
        }
        std::ostringstream what;
        what << "period " << n << (spike ? ", spike at bar " : ", fall at bar ")
             << edge;
        if (!same_as_reference(Export::DMKI, qxref::dmki,
                               make_host(bars, {static_cast<float>(n)}),
                               what.str()))
          return;
      }
    }
  }
}

TEST(FastPaths, WindowsAroundTheGroupsThatShareTheirLoads) {
  // The chains of a group of registers run in step only where the span of
  // offsets reaches across the group (three registers of four or eight
  // lanes: 12 or 24 offsets), one after the other elsewhere: periods on
  // either side of both, over few bars (the SSE2 path) and many (the wide
  // one where the processor has it), on every kind of bars.
  const struct {
    Export id;
    Reference reference;
    std::vector<float> parameters;  // after the period
  } routines[] = {{Export::VOLXG, qxref::volxg, {0, 1.5f}},
                  {Export::DMKI, qxref::dmki, {}}};
  Random rng(701);
  for (const auto& r : routines) {
    // DMKI's span is the period less one.
    const int base = r.id == Export::DMKI ? 1 : 0;
    for (int span : {11, 12, 13, 23, 24, 25}) {
      for (int count : {300, 3000}) {
        const int f = rng.integer(0, static_cast<int>(Flavour::kCount) - 1);
        const Flavour flavour = static_cast<Flavour>(f);
        std::vector<float> numbers = {static_cast<float>(span + base)};
        numbers.insert(numbers.end(), r.parameters.begin(), r.parameters.end());
        const Host host = make_host(make_bars(rng, flavour, count), numbers);
        if (!same_as_reference(r.id, r.reference, host, flavour_name(flavour)))
          return;
      }
    }
  }
}

TEST(FastPaths, VolumeRatioCrossing) {
  compare_routine(
      Export::VRXG, qxref::vrxg, 301,
      [](Random& rng, Flavour f) {
        const float n = pick_period(rng);
        const int whole_n = first_position(n);
        const float m = static_cast<float>(
            rng.chance(0.7) ? rng.integer(1, whole_n)
                            : rng.integer(-whole_n - 2, whole_n + 1));
        return make_host(
            make_bars(
                rng, f,
                pick_count(rng, whole_n + std::max(0, static_cast<int>(m)))),
            {n, m});
      },
      1000);
}

TEST(FastPaths, VolumeRatioCrossingOverSeveralBlocks) {
  // Series of several storage blocks, with M below one block and above it,
  // and without an average, on every kind of bars.
  Random rng(302);
  const struct {
    float n, m;
  } periods[] = {{26, 13}, {250, 125}, {5000, 4500}, {3, -2}, {10, 0}};
  const int block = qx::kVrxgBlock;
  for (const auto& p : periods)
    for (int extra : {-1, 0, 1}) {
      const Flavour flavour = pick_flavour(rng);
      const int count = static_cast<int>(p.n) +
                        std::max(0, static_cast<int>(p.m)) + 2 * block + extra;
      const Host host = make_host(make_bars(rng, flavour, count), {p.n, p.m});
      if (!same_as_reference(Export::VRXG, qxref::vrxg, host,
                             flavour_name(flavour)))
        return;
    }
}

TEST(FastPaths, VolumeSurge) {
  compare_routine(
      Export::VOLXG, qxref::volxg, 401,
      [](Random& rng, Flavour f) {
        const float n = pick_period(rng);
        const int whole_n = first_position(n);
        const float s = static_cast<float>(
            rng.chance(0.7) ? rng.integer(0, whole_n - 1)
                            : rng.integer(-whole_n - 3, whole_n));
        const float k = rng.pick(
            std::vector<float>{1.5f, 2.0f, 1.0f, 0.0f, -1.0f, 3.7f,
                               std::bit_cast<float>(0x7FC00000u),
                               std::numeric_limits<float>::infinity()});
        return make_host(
            make_bars(
                rng, f,
                pick_count(rng, whole_n + std::max(0, static_cast<int>(s)))),
            {n, s, k});
      },
      1500);
}

Host four_periods(Random& rng, Flavour flavour) {
  std::vector<float> periods(4);
  periods[0] = static_cast<float>(rng.integer(rng.chance(0.1) ? -1 : 0, 20));
  for (std::size_t k = 1; k < 4; ++k)
    periods[k] = periods[k - 1] +
                 static_cast<float>(rng.integer(rng.chance(0.05) ? -1 : 1, 40));
  if (rng.chance(0.3)) periods[as_index(rng.integer(0, 3))] += 0.6f;
  return make_host(
      make_bars(rng, flavour, pick_count(rng, static_cast<int>(periods[3]))),
      periods);
}

TEST(FastPaths, WeightedFourPeriodRatios) {
  compare_routine(Export::CYOVAR, qxref::cyovar, 501, four_periods);
  compare_routine(Export::KSTVAR, qxref::kstvar, 502, four_periods);
}

TEST(FastPaths, HighLowExtensionRatio) {
  compare_routine(Export::DMKI, qxref::dmki, 601, one_period);
}

Host smoothing(Random& rng, Flavour flavour, float parameter) {
  const int count = rng.chance(0.1) ? 0 : pick_count(rng, 0);
  Host host =
      make_host(make_bars(rng, Flavour::kRealistic, count), {0.0f, parameter});
  host.params[0] = make_series(rng, flavour, std::max(count, 1));
  host.param1_start = rng.pick(std::vector<int32_t>{0, 0, 3, -1});
  return host;
}

TEST(FastPaths, RecursiveSmoothing) {
  compare_routine(Export::EMA, qxref::ema, 701, [](Random& rng, Flavour f) {
    return smoothing(rng, f, pick_period(rng));
  });
  compare_routine(Export::DMA, qxref::dma, 702, [](Random& rng, Flavour f) {
    const float weight = rng.pick(std::vector<float>{
        static_cast<float>(rng.unit()),
        // Full significands: 1 - W is then rarely a float.
        static_cast<float>(rng.uniform(0, 0.5)), 0.1f, 0.5f, 1.0f, 1.5f, 1e-30f,
        std::bit_cast<float>(0x00000001u), 0.0f, -0.2f,
        std::bit_cast<float>(0x7FC00000u)});
    return smoothing(rng, f, weight);
  });
}

TEST(FastPaths, ExtendedDataAccumulation) {
  compare_routine(Export::DDEXG, qxref::ddexg, 801, [](Random& rng, Flavour f) {
    const float selector =
        rng.pick(std::vector<float>{-1, 0, 1, 1.9f, 2, 3, 7});
    Host host =
        make_host(make_bars(rng, f, pick_count(rng, 0)), {selector, 5.0f});
    // Codes whose low byte is 2 are not 2.
    host.data_kind =
        rng.pick(std::vector<int32_t>{2, 2, 1, 0, 0x102, -254, 0x7FFFFF02});
    host.ext.extValue1 = rng.chance(0.2) ? rng.pick(special_values())
                                         : two_decimals(rng.uniform(-50, 50));
    host.ext.extValue2 = two_decimals(rng.uniform(-50, 50));
    if (rng.chance(0.7))
      for (float& value : host.result)
        value = rng.chance(0.05) ? rng.pick(special_values())
                                 : two_decimals(rng.uniform(-1e4, 1e4));
    return host;
  });
}

}  // namespace
}  // namespace qxtest
