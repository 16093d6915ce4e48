#include "bench/workload.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>

#include "indicators/lanes/sse2.h"
#include "tests/harness/host_request.h"
#include "tests/reference/reference.h"

namespace qxbench {
namespace {

// The copy floor: read one field of each 32-byte bar, write one float.
__attribute__((noinline)) void floor_copy(const BarRecord* bars, float* out,
                                          int count) {
  // Kept out of line, as the other floors are, so that the loop is compiled as a function of its
  // own and not merged into the closure that calls it.
  for (int i = 0; i < count; ++i) out[i] = bars[i].close;
}

// The four-field floor: read the four fields of each bar, write one float.
__attribute__((noinline)) void floor_four_fields(const BarRecord* bars,
                                                 float* out, int count) {
  for (int i = 0; i < count; ++i)
    out[i] = (bars[i].high + bars[i].low) + (bars[i].close + bars[i].volume);
}

// Two bars' closes, widened to double.
inline qx::Doubles2 two_closes(const BarRecord* bars) {
  return qx::lanes_from_floats(bars[0].close, bars[1].close);
}

// One packed double division per bar: each close times 100 over the close
// n bars earlier, two bars to an SSE2 division, by hand.
__attribute__((noinline)) void floor_packed_division(const BarRecord* bars,
                                                     float* out, int count,
                                                     int n) {
  const qx::Doubles2 hundred = qx::Doubles2::of(100.0);
  for (int i = n; count - i >= 2; i += 2)
    qx::store_two_floats(
        out + i, (two_closes(bars + i) * hundred) / two_closes(bars + i - n));
}

// Five dependent packed double divisions per bar, two bars to a division:
// the close divided by four earlier closes in turn, then by 10.
__attribute__((noinline)) void floor_five_divisions(const BarRecord* bars,
                                                    float* out, int count) {
  const qx::Doubles2 ten = qx::Doubles2::of(10.0);
  for (int i = 60; count - i >= 2; i += 2) {
    qx::Doubles2 q = two_closes(bars + i);
    for (int p : {5, 10, 20, 60}) q = q / two_closes(bars + i - p);
    qx::store_two_floats(out + i, q / ten);
  }
}

// n double additions per bar at the adders' throughput: each bar's window
// of n doubles summed afresh, sixteen adjacent bars in eight independent
// chains of SSE2 additions (four in the 32-bit build's eight registers).
__attribute__((noinline)) void floor_additions(const double* x, float* out,
                                               int count, int n) {
  constexpr int kChains = qx::Doubles2::kRegisters / 2;
  for (int i = n; count - i >= 2 * kChains; i += 2 * kChains) {
    qx::Doubles2 sum[kChains];
    for (qx::Doubles2& s : sum) s = qx::Doubles2::zero();
    for (int j = 0; j < n; ++j)
      for (int c = 0; c < kChains; ++c)
        sum[c] = sum[c] + qx::Doubles2::load(x + i + 2 * c - j);
    for (int c = 0; c < kChains; ++c)
      qx::store_two_floats(out + i + 2 * c, sum[c]);
  }
}

// The floor of an exactly specified exponential smoothing: a division on
// the chain of every step, each step rounded to float.
__attribute__((noinline)) void floor_ema_chain(const float* x, float* out,
                                               int count, int n) {
  // For n = 26 these are 25 and 27: a previous value of 50 and an input of 51 give (102 + 1250) /
  // 27, about 50.07.
  const double older = n - 1, divisor = n + 1;
  // The first input seeds the chain, so count must be at least 1.
  float y = x[0];
  out[0] = y;
  for (int i = 1; i < count; ++i) {
    // The rounded float, not the double, feeds the next step. That makes the steps strictly
    // serial, and keeping y in double would change the results.
    y = static_cast<float>((2.0 * x[i] + older * y) / divisor);
    out[i] = y;
  }
}

// The same for the weighted smoothing: a multiply and an add on the chain.
__attribute__((noinline)) void floor_dma_chain(const float* x, float* out,
                                               int count, float w) {
  // The float weight is widened before the subtraction, so the complement is taken in double from
  // the rounded 0.3f, not from the decimal 0.3.
  const double weight = w, older = 1.0 - weight;
  float y = x[0];
  out[0] = y;
  for (int i = 1; i < count; ++i) {
    y = static_cast<float>(weight * x[i] + older * y);
    out[i] = y;
  }
}

// A request's fixed part: its parameters and codes.
struct Setup {
  // make_cases fills this struct by position, so the order of the fields matters: {{10}, false, 0,
  // true} is one parameter of 10 on the mixed bars.
  std::vector<float> numbers;  // param1.. in order; NaN marks an absent one
  bool series = false;         // param1 is the close series
  int32_t data_kind = 0;
  bool mixed = false;  // on the bars with volumes of mixed magnitudes
};

// What a request points to between runs. The case's closure holds it through a shared_ptr, so
// copies of the case share one Bound and the addresses of its floats and its ext stay valid.
struct Bound {
  Setup setup;
  std::vector<std::vector<float>> storage;  // the parameters' floats
  ExtRecord ext;
};

constexpr const char* kCopy = "floor: copy";
constexpr const char* kFourFields = "floor: four fields";
constexpr const char* kPackedDivision10 = "floor: packed division N=10";
constexpr const char* kPackedDivision26 = "floor: packed division N=26";
constexpr const char* kPackedDivision250 = "floor: packed division N=250";
constexpr const char* kFiveDivisions = "floor: five divisions";
constexpr const char* kAdditions10 = "floor: 10 additions";
constexpr const char* kAdditions26 = "floor: 26 additions";
constexpr const char* kAdditions250 = "floor: 250 additions";
constexpr const char* kEmaChain = "floor: EMA chain";
constexpr const char* kDmaChain = "floor: DMA chain";

}  // namespace

// The seed and the order of the draws fix the series: for each bar the step, the high, the low and
// the volume. Another draw inside the loop would change every later bar. The mixed volumes are
// drawn after the loop and so leave the ordinary bars as they are.
Pool make_pool(int count, uint32_t seed) {
  Pool pool;
  pool.bars.resize(count);
  pool.closes.resize(count);
  pool.volumes.resize(count);
  pool.result.assign(count, 0.0f);
  std::mt19937 rng(seed);
  std::normal_distribution<double> step(0.0, 0.4);
  std::uniform_real_distribution<double> range(0.0, 1.5);
  std::uniform_int_distribution<int> volume(1000, 2000000);
  double close = 50.0;
  for (int i = 0; i < count; ++i) {
    // The walk goes on from the unrounded close; only the stored fields are rounded. The lower
    // bound of 1 keeps every close positive, as the routines and floors divide by closes.
    close = std::max(1.0, close + step(rng));
    BarRecord& bar = pool.bars[i];
    std::memset(&bar, 0, sizeof bar);
    auto cents = [](double x) {
      // Rounds to two decimals: 50.127 becomes 5012.7, then 5013, then 50.13.
      return static_cast<float>(std::round(x * 100.0) / 100.0);
    };
    bar.close = cents(close);
    bar.high = cents(close + range(rng));
    bar.low = cents(std::max(0.5, close - range(rng)));
    // Whole numbers up to 2,000,000 lie below 2^24, so the float holds each volume exactly.
    bar.volume = static_cast<float>(volume(rng));
    pool.closes[i] = bar.close;
    pool.volumes[i] = bar.volume;
  }
  // Copied once the prices are complete, so the two sets of bars differ in their volumes alone.
  pool.mixed_bars = pool.bars;
  std::uniform_real_distribution<double> magnitude(-3.0, 7.0);
  for (BarRecord& bar : pool.mixed_bars)
    bar.volume = static_cast<float>(std::pow(10.0, magnitude(rng)));
  return pool;
}

// The pool must hold at least 1,000 bars more than a short slice, or the divisor span / 1000 would
// be zero.
int slice_offset(const Pool& pool, int count, int64_t rep) {
  if (count > 1000) return 0;
  // Slices from the first 100,000 bars, in a scattered order: the same
  // bars, and the same level of the memory hierarchy, as the 100,000 case.
  const int64_t span = std::min<int64_t>(100000, pool.bars.size()) - count;
  // For 1,000 bars the span is 99,000, so there are 99 coarse starts. Repetition 1 gives 7919 % 99
  // = 98 and starts at 98,001; repetition 2 starts at 97,002. The largest possible start, 98,996,
  // still ends within the first 100,000 bars.
  return static_cast<int>((rep * 7919) % (span / 1000) * 1000 + rep % 997);
}

std::vector<Case> make_cases(
    Pool& pool,
    const std::function<qxtest::ExportFunction(qxtest::Export)>& resolve) {
  using qxtest::Export;
  std::vector<Case> cases;
  Pool* const p = &pool;

  auto floor_case = [&](const char* name, std::function<void(int, int)> run) {
    cases.push_back({name, "", Kind::kFloor, name, std::move(run)});
  };
  floor_case(kCopy, [p](int offset, int count) {
    floor_copy(p->bars.data() + offset, p->result.data() + offset, count);
  });
  floor_case(kFourFields, [p](int offset, int count) {
    floor_four_fields(p->bars.data() + offset, p->result.data() + offset,
                      count);
  });
  // At the period of the routine that it bounds: beyond the caches, reading
  // the bar n earlier costs more time the further back it lies.
  for (const auto& [name, n] :
       {std::pair{kPackedDivision10, 10}, std::pair{kPackedDivision26, 26},
        std::pair{kPackedDivision250, 250}})
    floor_case(name, [p, n = n](int offset, int count) {
      floor_packed_division(p->bars.data() + offset, p->result.data() + offset,
                            count, n);
    });
  floor_case(kFiveDivisions, [p](int offset, int count) {
    floor_five_divisions(p->bars.data() + offset, p->result.data() + offset,
                         count);
  });
  for (const auto& [name, n] :
       {std::pair{kAdditions10, 10}, std::pair{kAdditions26, 26},
        std::pair{kAdditions250, 250}})
    floor_case(name, [p, n = n](int offset, int count) {
      floor_additions(p->volumes.data() + offset, p->result.data() + offset,
                      count, n);
    });
  floor_case(kEmaChain, [p](int offset, int count) {
    floor_ema_chain(p->closes.data() + offset, p->result.data() + offset, count,
                    26);
  });
  floor_case(kDmaChain, [p](int offset, int count) {
    floor_dma_chain(p->closes.data() + offset, p->result.data() + offset, count,
                    0.3f);
  });

  // One case of a routine: the request is bound once, and each run points
  // it at its slice of the pool.
  auto add = [&](const std::string& routine, const std::string& params,
                 Kind kind, const char* floor, Setup setup,
                 std::function<int32_t(const CalcRequest*)> call) {
    auto bound = std::make_shared<Bound>();
    bound->setup = setup;
    std::memset(&bound->ext, 0, sizeof bound->ext);
    bound->ext.extValue1 = 0.25f;
    for (float number : setup.numbers) bound->storage.push_back({number});
    cases.push_back(
        {routine, params, kind, floor, [p, bound, call](int offset, int count) {
           qxtest::RecordFields fields;
           fields.bar_count = count;
           fields.bars =
               (bound->setup.mixed ? p->mixed_bars : p->bars).data() + offset;
           fields.ext = &bound->ext;
           fields.param1_start = bound->setup.series ? 0 : -1;
           for (size_t k = 0; k < bound->storage.size(); ++k)
             if (!std::isnan(bound->storage[k][0]))
               fields.params[k] = bound->storage[k].data();
           if (bound->setup.series)
             fields.params[0] = p->closes.data() + offset;
           fields.result = p->result.data() + offset;
           fields.data_kind = bound->setup.data_kind;
           const CalcRequest r = qxtest::host_record(fields);
           call(&r);
         }});
  };
  auto module = [&](Export id) {
    const qxtest::ExportFunction function = resolve(id);
    return [function](const CalcRequest* r) { return function(r); };
  };
  auto both = [&](const std::string& routine, const std::string& params,
                  const char* floor, Export id,
                  int32_t (*reference)(const CalcRequest*), Setup setup) {
    add(routine, params, Kind::kModule, floor, setup, module(id));
    add(routine, params, Kind::kReference, floor, setup, reference);
  };
  const float kNone = NAN;
  const std::pair<int, const char*> periods[] = {
      {10, kAdditions10}, {26, kAdditions26}, {250, kAdditions250}};
  const std::pair<int, const char*> divisions[] = {{10, kPackedDivision10},
                                                   {26, kPackedDivision26},
                                                   {250, kPackedDivision250}};

  for (const auto& [n, division] : divisions) {
    const std::string period = "N=" + std::to_string(n);
    const float f = static_cast<float>(n);
    both("MTM", period, division, Export::MTM, qxref::mtm, {{f}});
    both("VROC", period, division, Export::VROC, qxref::vroc, {{f}});
  }
  for (const auto& [n, additions] : periods)
    both("VR", "N=" + std::to_string(n), kFourFields, Export::VR, qxref::vr,
         {{static_cast<float>(n)}});
  for (const auto& [n, additions] : periods)
    both("VR", "N=" + std::to_string(n) + ", mixed volumes", additions,
         Export::VR, qxref::vr, {{static_cast<float>(n)}, false, 0, true});
  for (const auto& [n, additions] : periods)
    both("VRXG", "N=" + std::to_string(n) + " M=" + std::to_string(n / 2),
         kFourFields, Export::VRXG, qxref::vrxg,
         {{static_cast<float>(n), static_cast<float>(n / 2)}});
  for (const auto& [n, additions] : periods)
    both("VOLXG", "N=" + std::to_string(n) + " S=1 K=2", additions,
         Export::VOLXG, qxref::volxg, {{static_cast<float>(n), 1.0f, 2.0f}});
  for (const auto& [n, additions] : periods)
    both("DMKI", "N=" + std::to_string(n), additions, Export::DMKI, qxref::dmki,
         {{static_cast<float>(n)}});
  both("CYOVAR", "5,10,20,60", kFiveDivisions, Export::CYOVAR, qxref::cyovar,
       {{5, 10, 20, 60}});
  both("KSTVAR", "5,10,20,60", kFiveDivisions, Export::KSTVAR, qxref::kstvar,
       {{5, 10, 20, 60}});
  add("DDEXG", "C=1 kind 2", Kind::kModule, kCopy, {{1, 1, kNone}, false, 2},
      module(Export::DDEXG));
  add("EMA", "N=26", Kind::kModule, kEmaChain, {{0, 26}, true},
      module(Export::EMA));
  add("DMA", "W=0.3", Kind::kModule, kDmaChain, {{0, 0.3f}, true},
      module(Export::DMA));
  add("DMA", "W=1.5 (copy)", Kind::kModule, kCopy, {{0, 1.5f}, true},
      module(Export::DMA));
  return cases;
}

// Both programs ask this before timing and the tables ask it again, so they agree on which cells
// stay blank: a reference is timed at 1,000,000 bars but not at 10,000,000.
bool measured(const Case& c, int size) {
  // The straightforward loops are timed up to a million bars: at ten
  // million the slowest of them would take seconds a call.
  return c.kind != Kind::kReference || size <= 1000000;
}

namespace {

using Times = std::map<std::pair<int, int>, double>;

// Each target of the fast paths, checked on this run's figures at every
// size where both sides were timed: met or not, with the worst ratio found.
std::string targets(const std::vector<Case>& cases, Times& ns) {
  auto find = [&](const std::string& routine, const std::string& params,
                  Kind kind) {
    for (size_t k = 0; k < cases.size(); ++k)
      if (cases[k].routine == routine && cases[k].params == params &&
          cases[k].kind == kind)
        return static_cast<int>(k);
    return -1;
  };
  auto time = [&](const std::string& routine, const std::string& params,
                  Kind kind, int size) {
    const auto found = ns.find({find(routine, params, kind), size});
    return found == ns.end() ? std::nan("") : found->second;
  };
  auto timed = [&](size_t k) {
    return ns.count({static_cast<int>(k), kSizes[0]}) != 0;
  };
  std::string out;
  char line[256];
  // `ratio(size)` must stay at or below `limit` (at or above it when
  // `at_least`) at every size where it is known.
  auto check = [&](const std::string& what, double limit, bool at_least,
                   const std::function<double(int)>& ratio) {
    double worst = at_least ? INFINITY : 0;
    bool known = false;
    for (int size : kSizes) {
      const double r = ratio(size);
      if (std::isnan(r)) continue;
      worst = at_least ? std::min(worst, r) : std::max(worst, r);
      known = true;
    }
    if (!known) return;  // a case left out of this run
    const bool met = at_least ? worst >= limit : worst <= limit;
    std::snprintf(line, sizeof line, "- %s: %s (worst %.2fx)\n", what.c_str(),
                  met ? "met" : "NOT met", worst);
    out += line;
  };
  auto to_floor = [&](const std::string& routine, const std::string& params,
                      const char* floor) {
    return [&, routine, params, floor](int size) {
      return time(routine, params, Kind::kModule, size) /
             time(floor, "", Kind::kFloor, size);
    };
  };
  auto speed_up = [&](const std::string& routine, const std::string& params) {
    return [&, routine, params](int size) {
      return time(routine, params, Kind::kReference, size) /
             time(routine, params, Kind::kModule, size);
    };
  };
  for (const char* routine : {"MTM", "VROC"})
    for (const auto& [n, division] : {std::pair{"N=10", kPackedDivision10},
                                      std::pair{"N=26", kPackedDivision26},
                                      std::pair{"N=250", kPackedDivision250}})
      check(std::string(routine) + " " + n +
                " within 1.1x the packed-division floor of its period",
            1.1, false, to_floor(routine, n, division));
  for (const char* routine : {"CYOVAR", "KSTVAR"})
    check(std::string(routine) +
              " at least 1.8x faster than the straightforward loop (the "
              "module's loop before)",
          1.8, true, speed_up(routine, "5,10,20,60"));
  check("VR N=26 within 3x the four-field floor", 3.0, false,
        to_floor("VR", "N=26", kFourFields));
  check("VOLXG N=250 within 8x the four-field floor", 8.0, false,
        to_floor("VOLXG", "N=250 S=1 K=2", kFourFields));
  check("DMKI N=250 within 25x the four-field floor", 25.0, false,
        to_floor("DMKI", "N=250", kFourFields));
  check("EMA within 1.1x its serial chain", 1.1, false,
        to_floor("EMA", "N=26", kEmaChain));
  check("DMA within 1.1x its serial chain", 1.1, false,
        to_floor("DMA", "W=0.3", kDmaChain));
  // Flat cost per bar: within the cache (1,000 to 100,000 bars) and
  // beyond it (1,000,000 to 10,000,000 bars). Every routine above the
  // limit is named.
  std::string steep;
  double worst_flat = 0;
  for (size_t k = 0; k < cases.size(); ++k) {
    if (cases[k].kind != Kind::kModule || !timed(k)) continue;
    double ratio = 0;
    for (const auto& [small, large] :
         {std::pair{1000, 100000}, std::pair{1000000, 10000000}}) {
      const double a = ns[{static_cast<int>(k), small}];
      const double b = ns[{static_cast<int>(k), large}];
      ratio = std::max(ratio, std::max(a, b) / std::min(a, b));
    }
    worst_flat = std::max(worst_flat, ratio);
    if (ratio > 1.3) {
      std::snprintf(line, sizeof line, "%s%s %s (%.2fx)",
                    steep.empty() ? "" : ", ", cases[k].routine.c_str(),
                    cases[k].params.c_str(), ratio);
      steep += line;
    }
  }
  std::snprintf(line, sizeof line,
                "- every routine's cost per bar within 1.3x from 1,000 to "
                "100,000 bars and from 1,000,000 to 10,000,000 bars: %s "
                "(worst %.2fx)",
                steep.empty() ? "met" : "NOT met", worst_flat);
  out += line;
  out += steep.empty() ? "\n" : "; above it: " + steep + "\n";
  return out;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
      .count();
}

// Gives two leading columns and one per size; the row loops in tables must produce the same number
// of cells.
std::string header() {
  std::string out = "| Routine | Parameters |";
  for (int size : kSizes) {
    out += ' ';
    out += bars_label(size);
    out += " |";
  }
  out += "\n|---|---|";
  for (size_t k = 0; k < std::size(kSizes); ++k) out += "---|";
  return out + "\n";
}

}  // namespace

// Expects at least 1,000 bars, since the group before the comma is always printed: 1,250 gives
// "1,250 bars", but 500 would give "0,500 bars".
std::string bars_label(int size) {
  char label[32];
  if (size >= 1000000)
    std::snprintf(label, sizeof label, "%d,%03d,%03d bars", size / 1000000,
                  size / 1000 % 1000, size % 1000);
  else
    std::snprintf(label, sizeof label, "%d,%03d bars", size / 1000,
                  size % 1000);
  return label;
}

std::vector<Measurement> measure(
    const std::vector<Case>& cases, const Pool& pool,
    const std::function<bool(const Case&)>& wanted) {
  // A little above 20 ms when the calls are counted, so that a measurement
  // stays above 20 ms when the counting was slowed by other work.
  constexpr double kCountingSeconds = 0.025;
  struct Timed {
    int index;
    int size;
    int64_t calls = 0;  // a measurement's calls
    int64_t rep = 0;    // calls so far, which choose the slice at 1,000 bars
    double best = INFINITY;  // seconds a call
  };
  std::vector<Timed> timed;
  for (int size : kSizes)
    for (size_t k = 0; k < cases.size(); ++k)
      if (measured(cases[k], size) && wanted(cases[k]))
        timed.push_back({static_cast<int>(k), size});
  auto run = [&](Timed& t) {
    cases[t.index].run(slice_offset(pool, t.size, t.rep++), t.size);
  };
  // A warm-up call, then as many calls as fill the counting time.
  for (Timed& t : timed) {
    run(t);
    const auto start = std::chrono::steady_clock::now();
    do {
      run(t);
      ++t.calls;
    } while (seconds_since(start) < kCountingSeconds);
  }
  for (int round = 0; round < kRounds; ++round)
    for (Timed& t : timed) {
      const auto start = std::chrono::steady_clock::now();
      for (int64_t call = 0; call < t.calls; ++call) run(t);
      t.best =
          std::min(t.best, seconds_since(start) / static_cast<double>(t.calls));
    }
  std::vector<Measurement> measurements;
  for (const Timed& t : timed) {
    const Case& c = cases[t.index];
    const double ns_per_bar = t.best * 1e9 / t.size;
    std::fprintf(stderr, "%-22s %-20s %-9s %8d bars %10.2f ns/bar\n",
                 c.routine.c_str(), c.params.c_str(),
                 c.kind == Kind::kReference ? "reference" : "", t.size,
                 ns_per_bar);
    measurements.push_back({t.index, t.size, ns_per_bar});
  }
  return measurements;
}

bool named_or_floor(const Case& c, int count, char** routines) {
  if (count == 0 || c.kind == Kind::kFloor) return true;
  for (int k = 0; k < count; ++k)
    if (c.routine == routines[k]) return true;
  return false;
}

std::string tables(const std::vector<Case>& cases,
                   const std::vector<Measurement>& measurements) {
  Times ns;  // (case, size) -> ns per bar
  for (const Measurement& m : measurements)
    ns[{m.case_index, m.size}] = m.ns_per_bar;
  auto floor_of = [&](const Case& c, int size) {
    for (size_t k = 0; k < cases.size(); ++k)
      if (cases[k].kind == Kind::kFloor && cases[k].routine == c.floor)
        return ns[{static_cast<int>(k), size}];
    return std::nan("");
  };
  char cell[96];
  std::string out = header();
  for (size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    if (c.kind == Kind::kReference ||
        !ns.count({static_cast<int>(k), kSizes[0]}))
      continue;
    out += "| " + c.routine + " | " + c.params + " |";
    for (int size : kSizes) {
      const double t = ns[{static_cast<int>(k), size}];
      if (c.kind == Kind::kFloor)
        std::snprintf(cell, sizeof cell, " %.2f |", t);
      else
        std::snprintf(cell, sizeof cell, " %.2f (%.2fx %s) |", t,
                      t / floor_of(c, size), c.floor.substr(7).c_str());
      out += cell;
    }
    out += "\n";
  }
  out += "\n";
  out += header();
  for (size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    if (c.kind != Kind::kReference ||
        !ns.count({static_cast<int>(k), kSizes[0]}))
      continue;
    out += "| " + c.routine + " | " + c.params + " |";
    for (int size : kSizes) {
      if (!measured(c, size)) {
        out += " |";
        continue;
      }
      // The module's case of the same routine and parameters comes just
      // before its reference.
      const double fast = ns[{static_cast<int>(k) - 1, size}];
      const double slow = ns[{static_cast<int>(k), size}];
      std::snprintf(cell, sizeof cell, " %.1f / %.2f = %.1fx |", slow, fast,
                    slow / fast);
      out += cell;
    }
    out += "\n";
  }
  out += "\n";
  out += targets(cases, ns);
  return out;
}

}  // namespace qxbench
