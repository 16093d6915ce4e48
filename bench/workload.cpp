#include "bench/workload.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>

#include "tests/harness/host_request.h"
#include "tests/reference/reference.h"

namespace qxbench {
namespace {

// The floor of any one-pass routine: read each 32-byte bar, write one float.
__attribute__((noinline)) void floor_one_pass(const BarRecord* bars, float* out,
                                              int count) {
  for (int i = 0; i < count; ++i) out[i] = bars[i].close;
}

// The floor of an exactly specified exponential smoothing: a division on
// the chain of every step, each step rounded to float.
__attribute__((noinline)) void floor_ema_chain(const float* x, float* out,
                                               int count, int n) {
  const double older = n - 1, divisor = n + 1;
  float y = x[0];
  out[0] = y;
  for (int i = 1; i < count; ++i) {
    y = static_cast<float>((2.0 * x[i] + older * y) / divisor);
    out[i] = y;
  }
}

// The same for the weighted smoothing: a multiply and an add on the chain.
__attribute__((noinline)) void floor_dma_chain(const float* x, float* out,
                                               int count, float w) {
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
  std::vector<float> numbers;  // param1.. in order; NaN marks an absent one
  bool series = false;         // param1 is the close series
  int32_t data_kind = 0;
  bool mixed = false;  // on the bars with volumes of mixed magnitudes
};

struct Bound {
  Setup setup;
  std::vector<std::vector<float>> storage;  // the parameters' floats
  ExtRecord ext;
};

constexpr const char* kOnePass = "floor: one pass";
constexpr const char* kEmaChain = "floor: EMA chain";
constexpr const char* kDmaChain = "floor: DMA chain";

}  // namespace

Pool make_pool(int count, uint32_t seed) {
  Pool pool;
  pool.bars.resize(count);
  pool.closes.resize(count);
  pool.result.assign(count, 0.0f);
  std::mt19937 rng(seed);
  std::normal_distribution<double> step(0.0, 0.4);
  std::uniform_real_distribution<double> range(0.0, 1.5);
  std::uniform_int_distribution<int> volume(1000, 2000000);
  double close = 50.0;
  for (int i = 0; i < count; ++i) {
    close = std::max(1.0, close + step(rng));
    BarRecord& bar = pool.bars[i];
    std::memset(&bar, 0, sizeof bar);
    auto cents = [](double x) {
      return static_cast<float>(std::round(x * 100.0) / 100.0);
    };
    bar.close = cents(close);
    bar.high = cents(close + range(rng));
    bar.low = cents(std::max(0.5, close - range(rng)));
    bar.volume = static_cast<float>(volume(rng));
    pool.closes[i] = bar.close;
  }
  pool.mixed_bars = pool.bars;
  std::uniform_real_distribution<double> magnitude(-3.0, 7.0);
  for (BarRecord& bar : pool.mixed_bars)
    bar.volume = static_cast<float>(std::pow(10.0, magnitude(rng)));
  return pool;
}

int slice_offset(const Pool& pool, int count, int64_t rep) {
  if (count > 1000) return 0;
  // Slices from the first 100,000 bars, in a scattered order: the same
  // bars, and the same level of the memory hierarchy, as the 100,000 case.
  const int64_t span = std::min<int64_t>(100000, pool.bars.size()) - count;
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
  floor_case(kOnePass, [p](int offset, int count) {
    floor_one_pass(p->bars.data() + offset, p->result.data() + offset, count);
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
                  Export id, int32_t (*reference)(const CalcRequest*),
                  Setup setup) {
    add(routine, params, Kind::kModule, kOnePass, setup, module(id));
    add(routine, params, Kind::kReference, kOnePass, setup, reference);
  };
  const float kNone = NAN;

  for (int n : {10, 26, 250}) {
    const std::string period = "N=" + std::to_string(n);
    const float f = static_cast<float>(n);
    both("MTM", period, Export::MTM, qxref::mtm, {{f}});
    both("VROC", period, Export::VROC, qxref::vroc, {{f}});
  }
  for (int n : {10, 26, 250}) {
    const float f = static_cast<float>(n);
    both("VR", "N=" + std::to_string(n), Export::VR, qxref::vr, {{f}});
  }
  for (int n : {10, 26, 250}) {
    const float f = static_cast<float>(n);
    both("VR", "N=" + std::to_string(n) + ", mixed volumes", Export::VR,
         qxref::vr, {{f}, false, 0, true});
  }
  for (int n : {10, 26, 250}) {
    const float f = static_cast<float>(n);
    const float m = static_cast<float>(n / 2);
    both("VRXG", "N=" + std::to_string(n) + " M=" + std::to_string(n / 2),
         Export::VRXG, qxref::vrxg, {{f, m}});
  }
  for (int n : {10, 26, 250}) {
    const float f = static_cast<float>(n);
    both("VOLXG", "N=" + std::to_string(n) + " S=1 K=2", Export::VOLXG,
         qxref::volxg, {{f, 1.0f, 2.0f}});
  }
  for (int n : {10, 26, 250}) {
    const float f = static_cast<float>(n);
    both("DMKI", "N=" + std::to_string(n), Export::DMKI, qxref::dmki, {{f}});
  }
  add("CYOVAR", "5,10,20,60", Kind::kModule, kOnePass, {{5, 10, 20, 60}},
      module(Export::CYOVAR));
  add("KSTVAR", "5,10,20,60", Kind::kModule, kOnePass, {{5, 10, 20, 60}},
      module(Export::KSTVAR));
  add("DDEXG", "C=1 kind 2", Kind::kModule, kOnePass, {{1, 1, kNone}, false, 2},
      module(Export::DDEXG));
  add("EMA", "N=26", Kind::kModule, kEmaChain, {{0, 26}, true},
      module(Export::EMA));
  add("DMA", "W=0.3", Kind::kModule, kDmaChain, {{0, 0.3f}, true},
      module(Export::DMA));
  add("DMA", "W=1.5 (copy)", Kind::kModule, kOnePass, {{0, 1.5f}, true},
      module(Export::DMA));
  return cases;
}

namespace {

using Times = std::map<std::pair<int, int>, double>;

// Each target of the fast paths, checked on this run's figures at every
// size: met or not, with the worst ratio found.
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
    return ns[{find(routine, params, kind), size}];
  };
  std::string out;
  char line[256];
  // `ratio(size)` must stay at or below `limit` at every size.
  auto check = [&](const std::string& what, double limit,
                   const std::function<double(int)>& ratio) {
    double worst = 0;
    for (int size : kSizes) worst = std::max(worst, ratio(size));
    std::snprintf(line, sizeof line, "- %s: %s (worst %.2fx)\n", what.c_str(),
                  worst <= limit ? "met" : "NOT met", worst);
    out += line;
  };
  // `ratio(size)` must stay at or above `limit` at every size.
  auto check_at_least = [&](const std::string& what, double limit,
                            const std::function<double(int)>& ratio) {
    double worst = INFINITY;
    for (int size : kSizes) worst = std::min(worst, ratio(size));
    std::snprintf(line, sizeof line, "- %s: %s (worst %.2fx)\n", what.c_str(),
                  worst >= limit ? "met" : "NOT met", worst);
    out += line;
  };
  for (const char* routine : {"MTM", "VROC"})
    for (const char* n : {"N=10", "N=26", "N=250"})
      check(std::string(routine) + " " + n + " within 1.3x the one-pass floor",
            1.3, [&](int size) {
              return time(routine, n, Kind::kModule, size) /
                     time(kOnePass, "", Kind::kFloor, size);
            });
  check("EMA within 1.1x its serial chain", 1.1, [&](int size) {
    return time("EMA", "N=26", Kind::kModule, size) /
           time(kEmaChain, "", Kind::kFloor, size);
  });
  check("DMA within 1.1x its serial chain", 1.1, [&](int size) {
    return time("DMA", "W=0.3", Kind::kModule, size) /
           time(kDmaChain, "", Kind::kFloor, size);
  });
  check("VR N=26 within 5x the one-pass floor", 5.0, [&](int size) {
    return time("VR", "N=26", Kind::kModule, size) /
           time(kOnePass, "", Kind::kFloor, size);
  });
  check("VR N=250 within 1.5x VR N=10", 1.5, [&](int size) {
    return time("VR", "N=250", Kind::kModule, size) /
           time("VR", "N=10", Kind::kModule, size);
  });
  const std::pair<const char*, std::vector<std::string>> blocked[] = {
      {"VR", {"N=26, mixed volumes", "N=250, mixed volumes"}},
      {"VRXG", {"N=26 M=13", "N=250 M=125"}},
      {"VOLXG", {"N=26 S=1 K=2", "N=250 S=1 K=2"}},
      {"DMKI", {"N=26", "N=250"}}};
  for (const auto& [routine, params] : blocked)
    for (const std::string& p : params)
      check_at_least(std::string(routine) + " " + p +
                         " at least 4x faster than the straightforward loop",
                     4.0, [&](int size) {
                       return time(routine, p, Kind::kReference, size) /
                              time(routine, p, Kind::kModule, size);
                     });
  return out;
}

}  // namespace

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
  char cell[64];
  std::string out =
      "| Routine | Parameters | 1,000 bars | 100,000 bars | 1,000,000 bars "
      "|\n|---|---|---|---|---|\n";
  for (size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    if (c.kind == Kind::kReference) continue;
    out += "| " + c.routine + " | " + c.params + " |";
    for (int size : kSizes) {
      const double t = ns[{static_cast<int>(k), size}];
      if (c.kind == Kind::kFloor)
        std::snprintf(cell, sizeof cell, " %.2f |", t);
      else
        std::snprintf(cell, sizeof cell, " %.2f (%.2fx) |", t,
                      t / floor_of(c, size));
      out += cell;
    }
    out += "\n";
  }
  out +=
      "\n| Routine | Parameters | 1,000 bars | 100,000 bars | 1,000,000 bars "
      "|\n|---|---|---|---|---|\n";
  for (size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    if (c.kind != Kind::kReference) continue;
    out += "| " + c.routine + " | " + c.params + " |";
    for (int size : kSizes) {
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
