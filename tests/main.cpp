// Runs the suite; --x87-precision=24|53|64 first sets the thread's x87
// precision control, which must change no result.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "tests/fp_state.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    const char prefix[] = "--x87-precision=";
    if (std::strncmp(argv[i], prefix, sizeof prefix - 1) == 0)
      qxtest::set_x87_precision(std::atoi(argv[i] + sizeof prefix - 1));
  }
  return RUN_ALL_TESTS();
}
