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

}  // namespace qxcalc
