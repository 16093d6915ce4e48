// What this machine itself gives on several threads, for the parallel
// figures of bench/front_ends.py to stand beside: two jobs cut like the
// front ends' (items handed out one at a time to the threads), timed on one
// thread and on `threads`, alternating, the fastest of `repeats` rounds:
//   compute   registers only, no memory: what the cores give when all are
//             busy at once
//   traffic   by_symbol's bytes and nothing else: each item scans its rows'
//             symbol pointers, reads its bar columns (8 bytes a bar each)
//             and writes its results (4 bytes a bar each, result r from
//             column r % columns, so every column is read when there are at
//             least as many results) into a result allocated for the call,
//             as by_symbol's is
// Usage: qxmachine_bench items bars threads repeats columns results
// Prints one tab-separated line per job: name, seconds on 1, on `threads`.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Shape {
  size_t items;
  size_t bars;
  size_t columns;
  size_t results;
};

// About a millisecond of eight independent integer chains per item.
uint64_t registers_only(uint64_t seed) {
  uint64_t x0 = seed, x1 = 2, x2 = 3, x3 = 4, x4 = 5, x5 = 6, x6 = 7, x7 = 8;
  for (uint64_t i = 0; i < 400000; ++i) {
    x0 += i ^ x1;
    x1 += x2 >> 1;
    x2 ^= x3 + i;
    x3 += x4 ^ i;
    x4 += x5 >> 3;
    x5 ^= x6 + 1;
    x6 += x7 ^ i;
    x7 += x0 >> 2;
    __asm__ volatile(""
                     : "+r"(x0), "+r"(x1), "+r"(x2), "+r"(x3), "+r"(x4),
                       "+r"(x5), "+r"(x6), "+r"(x7));
  }
  return x0 ^ x1 ^ x2 ^ x3 ^ x4 ^ x5 ^ x6 ^ x7;
}

struct Inputs {
  std::vector<const void*> symbols;
  std::vector<std::vector<double>> columns;
};

// Runs `item` over 0 .. items - 1 on `threads` threads; the seconds taken.
template <typename Item>
double timed(unsigned threads, size_t items, const Item& item) {
  std::atomic<size_t> next{0};
  const auto begin = std::chrono::steady_clock::now();
  auto work = [&] {
    for (size_t i = next.fetch_add(1); i < items; i = next.fetch_add(1))
      item(i);
  };
  std::vector<std::thread> helpers;
  for (unsigned t = 1; t < threads; ++t) helpers.emplace_back(work);
  work();
  for (std::thread& helper : helpers) helper.join();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin)
      .count();
}

double compute_job(unsigned threads, const Shape& shape) {
  // The chains are kept by the barrier in their loop, not by their result.
  return timed(threads, shape.items,
               [](size_t i) { static_cast<void>(registers_only(i)); });
}

double traffic_job(unsigned threads, const Shape& shape, const Inputs& in) {
  const size_t total = shape.items * shape.bars;
  // Fresh for each call: its pages are faulted in and zeroed by the
  // threads that first write them, as a result array's are.
  std::unique_ptr<float[]> result(new float[shape.results * total]);
  std::vector<size_t> changes(shape.items);
  const double seconds = timed(threads, shape.items, [&](size_t i) {
    const size_t begin = i * shape.bars;
    size_t changed = 0;
    for (size_t k = std::max<size_t>(begin, 1); k < begin + shape.bars; ++k)
      changed += in.symbols[k] != in.symbols[k - 1];
    changes[i] = changed;
    for (size_t r = 0; r < shape.results; ++r) {
      float* out = result.get() + r * total + begin;
      const double* column = in.columns[r % shape.columns].data() + begin;
      for (size_t k = 0; k < shape.bars; ++k)
        out[k] = static_cast<float>(column[k]);
    }
  });
  size_t all = 0;
  for (const size_t changed : changes) all += changed;
  if (all != shape.items - 1 || !(result[total - 1] >= 0.0f))
    std::fputs("traffic: unexpected\n", stderr);
  return seconds;
}

size_t number(const char* text) {
  return static_cast<size_t>(std::strtoull(text, nullptr, 10));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fputs(
        "usage: qxmachine_bench items bars threads repeats columns results\n",
        stderr);
    return 2;
  }
  const Shape shape{number(argv[1]), number(argv[2]), number(argv[5]),
                    number(argv[6])};
  const auto threads = static_cast<unsigned>(number(argv[3]));
  const auto repeats = static_cast<int>(number(argv[4]));
  if (shape.items == 0 || shape.bars == 0 || shape.columns == 0 ||
      shape.results < shape.columns || threads == 0 || repeats <= 0) {
    std::fputs(
        "qxmachine_bench: every count at least 1, and no fewer results than "
        "columns\n",
        stderr);
    return 2;
  }
  Inputs in;
  // One symbol object per item, as a column read by pandas holds.
  std::vector<int> symbols(shape.items);
  in.symbols.resize(shape.items * shape.bars);
  for (size_t k = 0; k < in.symbols.size(); ++k)
    in.symbols[k] = &symbols[k / shape.bars];
  in.columns.assign(shape.columns,
                    std::vector<double>(shape.items * shape.bars, 1.5));

  struct Best {
    const char* name;
    double one = 1e300, many = 1e300;
  };
  Best compute{"compute"}, traffic{"traffic"};
  for (int r = 0; r < repeats; ++r) {
    compute.one = std::min(compute.one, compute_job(1, shape));
    compute.many = std::min(compute.many, compute_job(threads, shape));
    traffic.one = std::min(traffic.one, traffic_job(1, shape, in));
    traffic.many = std::min(traffic.many, traffic_job(threads, shape, in));
  }
  for (const Best& best : {compute, traffic})
    std::printf("%s\t%.6f\t%.6f\n", best.name, best.one, best.many);
  return 0;
}
