// The stand-in DLLs the loader binds imports to, and their list for the host.
#include "windows/builtin_dlls.h"
#include <algorithm>
#include "windows/host.h"
#include "windows/standin.h"

namespace pe {

std::vector<BuiltinDll> builtin_dlls() {
    // ntdll.dll is in every process from its start on Windows; a patch probes
    // it for functions of newer Windows versions.  Its functions are not
    // provided: imports of them bind to the reporting stub.
    return {{"C:\\Windows\\system32\\ntdll.dll", {}},
            {"C:\\Windows\\system32\\KERNEL32.dll", kernel32_exports()},
            {"C:\\Windows\\system32\\msvcrt.dll", msvcrt_exports()},
            {"C:\\Windows\\system32\\USER32.dll", user32_exports()}};
}

std::vector<std::string> provided_imports() {
    std::vector<std::string> out;
    for (const BuiltinDll &dll : builtin_dlls()) {
        std::vector<std::string> names;
        for (const Export &e : dll.exports)
            names.push_back(e.name);
        std::sort(names.begin(), names.end());
        std::string prefix = dll.path.substr(dll.path.find_last_of('\\') + 1) + "!";
        for (const std::string &n : names)
            out.push_back(prefix + n);
    }
    return out;
}

} // namespace pe
