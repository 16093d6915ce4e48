#include <gtest/gtest.h>

#include "tests/harness/fp_state.h"
#include "tests/harness/module.h"

#if defined(_WIN32)
// Calls an export from a stack whose alignment the caller chooses (the host
// guarantees only 4 bytes) and reports how far the stack pointer moved
// beyond the argument: 0 when the export removed its own argument.
extern "C" int32_t qx_call_checked(qxtest::ExportFunction function,
                                   const CalcRequest* request,
                                   uint32_t misalignment, int32_t* stack_delta);
__asm__(
    ".globl _qx_call_checked\n"
    "_qx_call_checked:\n"
    "  pushl %ebp\n"
    "  movl %esp, %ebp\n"
    "  pushl %esi\n"
    "  pushl %edi\n"
    "  movl 8(%ebp), %ecx\n"
    "  movl 12(%ebp), %edx\n"
    "  andl $-16, %esp\n"
    "  subl 16(%ebp), %esp\n"
    "  movl %esp, %edi\n"
    "  pushl %edx\n"
    "  call *%ecx\n"
    "  subl %esp, %edi\n"
    "  movl 20(%ebp), %ecx\n"
    "  movl %edi, (%ecx)\n"
    "  leal -8(%ebp), %esp\n"
    "  popl %edi\n"
    "  popl %esi\n"
    "  popl %ebp\n"
    "  ret\n");
#endif

namespace qxtest {

int32_t call(Export id, const CalcRequest* request) {
  const ExportFunction function = resolve(id);
  if (function == nullptr) {
    ADD_FAILURE() << "export not found: "
                  << decorated_name(kExports[static_cast<int>(id)]);
    return INT32_MIN;
  }
  // Alternate between a caller with no status flag raised and one with all
  // of them raised: the export must leave either as it was.
  thread_local bool flags_raised = false;
  flags_raised = !flags_raised;
  set_mxcsr_status_flags(flags_raised);
  const FpState before = read_fp_state();
#if defined(_WIN32)
  thread_local uint32_t misalignment = 0;
  misalignment = (misalignment + 4) % 16;
  int32_t stack_delta = -1;
  const int32_t answer =
      qx_call_checked(function, request, misalignment, &stack_delta);
  EXPECT_EQ(stack_delta, 0) << "the export did not remove its argument";
#else
  const int32_t answer = function(request);
#endif
  EXPECT_EQ(read_fp_state(), before)
      << "the export changed the x87 control word or MXCSR";
  return answer;
}

}  // namespace qxtest
