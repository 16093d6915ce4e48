// The whole of qxcalc as a function over its arguments and three streams,
// for its main function and for the fuzz target.
#pragma once

#include <cstdio>

namespace qxcalc {

constexpr int kBadInput = 2;
constexpr int kFailure = 1;

struct Streams {
  std::FILE* in;  // read when the input file is "-"
  std::FILE* out;
  std::FILE* err;
};

// The exit status: 0, kBadInput (one line on err, nothing on out) or
// kFailure (the module cannot be loaded, or the output not written).
int run_qxcalc(int argc, const char* const* argv, const Streams& streams);

// Makes the process's allocator keep the memory it frees for the next
// blocks, for qxcalc's main function before anything is allocated: each
// symbol's text, bars, results and rows are blocks of hundreds of
// kilobytes, allocated and freed once a symbol, and glibc's defaults map
// each afresh and hand freed memory back at once, so that every symbol
// pays the first touch of its pages again (page faults, and the kernel's
// locks that the worker threads then wait on). The peak memory stays that
// of the symbols in flight.
void keep_freed_blocks();

}  // namespace qxcalc
