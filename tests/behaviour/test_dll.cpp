// QxFunc.dll as the Windows loader presents it to a host.
#include <gtest/gtest.h>
#include <windows.h>

#include "tests/harness/fp_state.h"
#include "tests/harness/request.h"

namespace qxtest {
namespace {

// An HMODULE is the address at which the image is mapped, which entry_point relies on to walk the
// headers.
HMODULE dll() { return static_cast<HMODULE>(module_handle()); }

TEST(Dll, EveryExportResolvesByNameAndByItsOrdinal) {
  for (const ExportInfo& e : kExports) {
    // Equal addresses prove that the name and the ordinal lead to the same function, not merely
    // that both exist. The null check is needed too, as two failed lookups would compare equal.
    FARPROC by_name = GetProcAddress(dll(), decorated_name(e).c_str());
    FARPROC by_ordinal = GetProcAddress(dll(), MAKEINTRESOURCEA(e.ordinal));
    EXPECT_NE(by_name, nullptr) << e.name;
    EXPECT_EQ(by_name, by_ordinal) << e.name;
  }
  EXPECT_EQ(GetProcAddress(dll(), MAKEINTRESOURCEA(23)), nullptr);
}

// GetProcAddress matches the whole string, so leaving out the leading underscore or the @ and byte
// count must make the lookup fail.
TEST(Dll, NoUndecoratedAlias) {
  for (const char* name : {"QXMTM", "QXMTM@4", "_QXMTM", "QXVR_CALC_PREV"})
    EXPECT_EQ(GetProcAddress(dll(), name), nullptr) << name;
}

using EntryPoint = BOOL(WINAPI*)(HINSTANCE, DWORD, LPVOID);

// Follows the DOS header's e_lfanew to the PE headers, whose entry point is an offset from the
// image base. The IMAGE_NT_HEADERS32 layout fits a 32-bit image only.
EntryPoint entry_point() {
  auto* base = reinterpret_cast<unsigned char*>(dll());
  auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
  return reinterpret_cast<EntryPoint>(base +
                                      nt->OptionalHeader.AddressOfEntryPoint);
}

TEST(Dll, EntryPointAnswersEveryNotificationAndTouchesNoFloatState) {
  // The calls bypass the loader, so notifications can come unpaired, as with two thread detaches
  // in a row. The list ends with a process attach so that the module is not left in its detached
  // state.
  const DWORD reasons[] = {DLL_PROCESS_ATTACH, DLL_THREAD_ATTACH,
                           DLL_THREAD_DETACH,  DLL_THREAD_DETACH,
                           DLL_THREAD_ATTACH,  DLL_PROCESS_DETACH,
                           DLL_PROCESS_ATTACH};
  const FpState before = read_fp_state();
  for (DWORD reason : reasons)
    EXPECT_TRUE(
        entry_point()(reinterpret_cast<HINSTANCE>(dll()), reason, nullptr))
        << reason;
  EXPECT_EQ(read_fp_state(), before);
}

TEST(Dll, VrxgRefusesStorageBeyondTheAddressSpace) {
  // The storage keeps M positions and a block of both series: with M of
  // 2^29 or 2^30 that is 2^32 bytes or more, beyond what a 32-bit process
  // can address. Refused before anything is read or written.
  Request r(3);
  // The request holds three bars but claims far more, so reading the series up to the claimed
  // count would run past its storage. Both periods are powers of two, which a float holds exactly.
  expect_refusals(Export::VRXG, {{"N, M 2^29", Request(r)
                                                   .number(1, 536870912.0f)
                                                   .number(2, 536870912.0f)
                                                   .bar_count((1 << 29) + 1)},
                                 {"N, M 2^30", Request(r)
                                                   .number(1, 1073741824.0f)
                                                   .number(2, 1073741824.0f)
                                                   .bar_count(INT32_MAX)}});
}

}  // namespace
}  // namespace qxtest
