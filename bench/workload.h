// What the benchmarks time and how, shared by the native program and the
// 32-bit one that calls QxFunc.dll under Wine: random-walk bars, one request
// per routine and period, the straightforward references, the floors
// against which every figure is read as a ratio, and the timing loop.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "interface/calc_request.h"
#include "tests/harness/module.h"

namespace qxbench {

inline constexpr int kSizes[] = {1000, 100000, 1000000, 10000000};

// How a case is run: through an export of the module, through the
// straightforward reference of a routine, or as one of the floors.
enum class Kind { kModule, kReference, kFloor };

struct Case {
  std::string routine;  // "VR", "floor: copy", ...
  std::string params;   // "N=26", "" ...
  Kind kind;
  // The floor that this case's ratio is taken to, by routine name.
  std::string floor;
  // Runs the case once on `count` bars starting at `offset` in the pool.
  std::function<void(int offset, int count)> run;
};

// Bars, input series and result buffer shared by every case: a random walk
// of closes with two decimals, highs and lows around it, whole-number
// volumes. Large enough for the longest size and for many slices of the
// shortest one.
struct Pool {
  std::vector<BarRecord> bars;
  // The same bars with volumes of mixed magnitudes (1e-3 to 1e7, not whole):
  // the volume ratio's sums can then not be carried exactly.
  std::vector<BarRecord> mixed_bars;
  std::vector<float> closes;
  std::vector<double> volumes;  // the volumes widened, for the additions floor
  std::vector<float> result;
};

Pool make_pool(int count, uint32_t seed);

// Every case, the module's exports reached through `resolve`.
std::vector<Case> make_cases(
    Pool& pool,
    const std::function<qxtest::ExportFunction(qxtest::Export)>& resolve);

// Where the run of `count` bars starts, for the repetition `rep`: at 1,000
// bars successive repetitions take different slices of the pool, so that
// the branch predictor cannot learn one series.
int slice_offset(const Pool& pool, int count, int64_t rep);

// Whether the case is timed at `size` bars.
bool measured(const Case& c, int size);

// "1,000 bars" and the like.
std::string bars_label(int size);

struct Measurement {
  int case_index;
  int size;
  double ns_per_bar;
};

// Every case that `wanted` accepts at every size where it is timed, in
// interleaved rounds: each round runs every case at every size once, for
// at least 20 ms of calls, one after another, so that a routine and the
// floor it is compared with, and a routine at two sizes, see the same state
// of the machine (its clock, the other work on it) round by round. Each
// figure is the fastest of kRounds rounds, the time per bar; each is also
// written to stderr at the end.
inline constexpr int kRounds = 7;
std::vector<Measurement> measure(
    const std::vector<Case>& cases, const Pool& pool,
    const std::function<bool(const Case&)>& wanted);

// Whether `c` is a floor or one of the routines named in `routines`
// (argv-style, "MTM" and the like); every case when there are none.
bool named_or_floor(const Case& c, int count, char** routines);

// The tables in Markdown: ns per bar with the ratio to the floor of each
// row, the speed-up of each fast path over its straightforward loop, and
// whether each target was met in this run.
std::string tables(const std::vector<Case>& cases,
                   const std::vector<Measurement>& measurements);

}  // namespace qxbench
