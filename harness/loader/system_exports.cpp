// Lookups in the generated table of Windows' DLL exports.
#include "loader/system_exports.h"
#include <string.h>
#include <algorithm>
#include <string>
#include "loader/modules.h"

namespace pe {

const SystemDll *system_dll(const char *name) {
    // An import names the DLL without a folder; without an extension it
    // means NAME.dll, as LoadLibrary reads it.
    std::string want = name;
    if (want.find('.') == std::string::npos)
        want += ".dll";
    for (size_t i = 0; i < system_dll_count; i++)
        if (compare_names(system_dlls[i].name, want.c_str()) == 0)
            return &system_dlls[i];
    return nullptr;
}

bool system_dll_exports(const SystemDll *dll, const char *name) {
    const char *const *end = dll->exports + dll->count;
    const char *const *at =
        std::lower_bound(dll->exports, end, name, [](const char *a, const char *b) { return strcmp(a, b) < 0; });
    return at != end && strcmp(*at, name) == 0;
}

} // namespace pe
