// What Windows' own DLLs export, by name: the table is generated at build
// time from mingw-w64's import libraries (harness/loader/gen/system_exports_gen.cpp),
// so that an import Windows lacks is refused at load, as Windows' loader
// refuses it, while one Windows has and no stand-in provides is bound to the
// reporting stub.
#pragma once
#include <stddef.h>

namespace pe {

struct SystemDll {
    const char *name;           // as Windows spells it ("KERNEL32.dll")
    const char *const *exports; // sorted by strcmp
    size_t count;
};
extern const SystemDll system_dlls[];
extern const size_t system_dll_count;

// The system DLL an import names ("kernel32", "KERNEL32.DLL"), or null when
// the table does not know it.
const SystemDll *system_dll(const char *name);
// Whether the DLL exports `name` (case matters, as in GetProcAddress).
bool system_dll_exports(const SystemDll *dll, const char *name);

} // namespace pe
