// The module's entry point on Windows. It answers every notification
// (process and thread attach and detach) with success: the module is linked
// without the C runtime's start-up code, so loading it leaves the thread's
// floating-point settings as they were. The one initialisation is the
// compiler runtime's record of the processor's features, which the start-up
// code would otherwise make: it reads CPUID and XGETBV once, before any
// export can be called, and the routines only read it (see
// indicators/lanes/avx2.h).
#include <windows.h>

extern "C" BOOL WINAPI QxFuncEntry(HINSTANCE, DWORD reason, LPVOID) {
#if defined(__i386__) || defined(__x86_64__)
  if (reason == DLL_PROCESS_ATTACH) __builtin_cpu_init();
#else
  (void)reason;
#endif
  return TRUE;
}
