// KERNEL32.dll's WOW64 query (wow64apiset.h).  qdsim models the game on
// 64-bit Windows 7 SP1, as players run it: a 32-bit process under WOW64,
// which is also why its whole 4 GB address space is usable.
#include "windows/standin.h"
#include "windows/teb.h"

namespace pe {

namespace {

typedef int32_t BOOL;

// The only process handle a patch can hold is the current process's pseudo
// handle (GetCurrentProcess); no call opens another.
BOOL WINAPI IsWow64Process(uint32_t process, BOOL *wow64) {
    if (process != 0xffffffff)
        return set_last_error(ERROR_INVALID_HANDLE), 0;
    *wow64 = 1;
    return 1;
}

} // namespace

#define E(name) \
    { #name, (const void *)&name }

std::vector<Export> wow64_exports() { return {E(IsWow64Process)}; }

} // namespace pe
