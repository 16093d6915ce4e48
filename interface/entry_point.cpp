// The module's entry point on Windows. It answers every notification
// (process and thread attach and detach) with success and does nothing else:
// the module is linked without the C runtime's start-up code, so loading it
// runs no initialisation and leaves the thread's floating-point settings as
// they were.
#include <windows.h>

extern "C" BOOL WINAPI QxFuncEntry(HINSTANCE, DWORD, LPVOID) { return TRUE; }
