// Runs a suite. --x87-precision=24|53|64 first sets the thread's x87
// precision control, which must change no result; --flush=begin lays every
// host buffer out against an inaccessible page before its first byte
// instead of after its last.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/harness/fp_state.h"
#include "tests/harness/host_memory.h"

#if defined(_WIN32)
#include <windows.h>

namespace {

// A routine that touched an inaccessible page: name the test before the
// process ends.
LONG WINAPI report_fault(EXCEPTION_POINTERS* exception) {
  const testing::TestInfo* test =
      testing::UnitTest::GetInstance()->current_test_info();
  std::fprintf(stderr, "\nexception %08lx in %s.%s: %s\n",
               exception->ExceptionRecord->ExceptionCode,
               test ? test->test_suite_name() : "?", test ? test->name() : "?",
               qxtest::flush_name(qxtest::current_flush()));
  std::fflush(stderr);
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace
#else
#include <unistd.h>

namespace {

// A routine that touched an inaccessible page: name the test before the
// process ends.
void report_fault(int signal) {
  const testing::TestInfo* test =
      testing::UnitTest::GetInstance()->current_test_info();
  char line[512];
  const int length = std::snprintf(
      line, sizeof line, "\nmemory fault (signal %d) in %s.%s: %s\n", signal,
      test ? test->test_suite_name() : "?", test ? test->name() : "?",
      qxtest::flush_name(qxtest::current_flush()));
  if (length > 0) {
    const ssize_t ignored = write(2, line, static_cast<size_t>(length));
    (void)ignored;
  }
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace
#endif

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    const char precision[] = "--x87-precision=";
    if (std::strncmp(argv[i], precision, sizeof precision - 1) == 0)
      qxtest::set_x87_precision(std::atoi(argv[i] + sizeof precision - 1));
    if (std::strcmp(argv[i], "--flush=begin") == 0)
      qxtest::set_flush(qxtest::Flush::kBegin);
  }
#if defined(_WIN32)
  SetUnhandledExceptionFilter(report_fault);
#else
  std::signal(SIGSEGV, report_fault);
  std::signal(SIGBUS, report_fault);
#endif
  std::printf("host memory: %s\n", qxtest::flush_name(qxtest::current_flush()));
  return RUN_ALL_TESTS();
}
