// The Windows layer's stand-in DLLs, as the loader's module list holds them:
// this declaration is all the loader needs of the stand-ins.
#pragma once
#include <string>
#include <vector>
#include "loader/loader.h"

namespace pe {

struct BuiltinDll {
    std::string path; // where Windows keeps the DLL, e.g. "C:\\Windows\\system32\\KERNEL32.dll"
    std::vector<Export> exports;
};
// ntdll.dll (without exports), KERNEL32.dll, msvcrt.dll and USER32.dll, in
// the order GetModuleHandleA searches them.
std::vector<BuiltinDll> builtin_dlls();

} // namespace pe
