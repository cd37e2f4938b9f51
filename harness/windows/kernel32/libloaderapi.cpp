// KERNEL32.dll's module functions (libloaderapi.h), over the loader's
// module list.
#include <string.h>
#include "loader/modules.h"
#include "windows/standin.h"
#include "windows/teb.h"
#include "codec/text_codec.h"

namespace pe {

namespace {

typedef int32_t BOOL;
typedef uint32_t DWORD;

std::string narrow(const WCHAR *w) {
    std::string s;
    for (; *w; ++w)
        s += *w < 0x80 ? char(*w) : '?';
    return s;
}

void *WINAPI GetModuleHandleA(const char *name) {
    if (!name)
        return executable_handle();
    Module *m = find_module(name);
    if (!m)
        set_last_error(ERROR_MOD_NOT_FOUND);
    return m ? m->base : nullptr;
}
void *WINAPI GetModuleHandleW(const WCHAR *name) {
    return name ? GetModuleHandleA(narrow(name).c_str()) : executable_handle();
}
// Only modules already in the process are "loaded"; nothing is read from disk.
void *WINAPI LoadLibraryA(const char *name) { return GetModuleHandleA(name); }
void *WINAPI LoadLibraryW(const WCHAR *name) { return GetModuleHandleW(name); }
// Refused for a DLL with static TLS, as Windows documents; every mingw DLL
// has a TLS directory.
BOOL WINAPI DisableThreadLibraryCalls(void *module) {
    const Module *m = module_by_handle(module);
    if (!m || m->tls_block)
        return set_last_error(ERROR_MOD_NOT_FOUND), 0;
    return 1;
}
BOOL WINAPI FreeLibrary(void *module) {
    if (!module_by_handle(module))
        return set_last_error(ERROR_INVALID_HANDLE), 0;
    return 1; // modules stay for the life of the process
}

void *WINAPI GetProcAddress(void *module, const char *name) {
    Module *m = module_by_handle(module);
    if (!m)
        return set_last_error(ERROR_INVALID_HANDLE), nullptr;
    void *p = uintptr_t(name) < 0x10000 ? export_by_ordinal(m, uint32_t(uintptr_t(name))) : linked_export(m, name);
    if (!p)
        set_last_error(ERROR_PROC_NOT_FOUND);
    return p;
}

// The path a module answers to; null (with the last error) for a handle
// that is no module's.
const std::string *module_path(void *module) {
    if (!module)
        return &executable_path();
    Module *m = module_by_handle(module);
    if (!m)
        return set_last_error(ERROR_MOD_NOT_FOUND), nullptr;
    return &m->path;
}

// As Windows Vista and later: a path that does not fit is cut to size - 1
// characters and terminated, and the result is size.
template <class Char, class Text> DWORD module_file_name(const Text &path, Char *buffer, DWORD size) {
    if (!size)
        return set_last_error(ERROR_INSUFFICIENT_BUFFER), 0;
    DWORD n = DWORD(path.size());
    if (n < size) {
        memcpy(buffer, path.data(), n * sizeof(Char));
        buffer[n] = 0;
        set_last_error(0);
        return n;
    }
    memcpy(buffer, path.data(), (size - 1) * sizeof(Char));
    buffer[size - 1] = 0;
    set_last_error(ERROR_INSUFFICIENT_BUFFER);
    return size;
}
DWORD WINAPI GetModuleFileNameA(void *module, char *buffer, DWORD size) {
    const std::string *path = module_path(module);
    return path ? module_file_name(*path, buffer, size) : 0;
}
// Module paths are kept in UTF-8: the executable's given with --exe may
// hold any character.
DWORD WINAPI GetModuleFileNameW(void *module, WCHAR *buffer, DWORD size) {
    const std::string *path = module_path(module);
    return path ? module_file_name(wide_of_utf8(*path), buffer, size) : 0;
}

// By name, as GetModuleHandle, or with FROM_ADDRESS (4) the module whose
// image holds the address.  Modules are never unloaded, so the reference
// count flags change nothing.
BOOL module_handle_ex(DWORD flags, const void *name_or_address, bool wide, void **out) {
    if (!out)
        return set_last_error(ERROR_INVALID_PARAMETER), 0;
    *out = nullptr;
    if (flags & 4) {
        uint32_t a = uint32_t(uintptr_t(name_or_address));
        for (Module *m : modules())
            if (m->image && a - uint32_t(uintptr_t(m->base)) < m->size)
                return *out = m->base, 1;
        return set_last_error(ERROR_MOD_NOT_FOUND), 0;
    }
    *out = wide ? GetModuleHandleW((const WCHAR *)name_or_address) : GetModuleHandleA((const char *)name_or_address);
    return *out != nullptr;
}
BOOL WINAPI GetModuleHandleExA(DWORD flags, const char *name, void **out) {
    return module_handle_ex(flags, name, false, out);
}
BOOL WINAPI GetModuleHandleExW(DWORD flags, const WCHAR *name, void **out) {
    return module_handle_ex(flags, name, true, out);
}

} // namespace

#define E(name) \
    { #name, (const void *)&name }

std::vector<Export> module_exports() {
    return {E(GetModuleHandleA), E(GetModuleHandleW),   E(GetModuleHandleExA), E(GetModuleHandleExW),
            E(LoadLibraryA),     E(LoadLibraryW),       E(FreeLibrary),        E(DisableThreadLibraryCalls),
            E(GetProcAddress),   E(GetModuleFileNameA), E(GetModuleFileNameW)};
}

} // namespace pe
