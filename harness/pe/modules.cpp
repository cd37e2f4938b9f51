// The process's module list: loaded DLLs, host modules and the built-in
// stand-ins, with the name rules of GetModuleHandleA and export lookup.
#include <string.h>
#include <sys/mman.h>
#include <algorithm>
#include "modules.h"
#include "standin.h"
#include "teb.h"
#include "text.h"
#include "pe_format.h"

namespace pe {

namespace {

char fold(char c) {
    if (c >= 'A' && c <= 'Z') return char(c - 'A' + 'a');
    return c == '/' ? '\\' : c;
}

const char *base_name(const char *path) {
    const char *name = path;
    for (const char *p = path; *p; ++p)
        if (*p == '\\' || *p == '/') name = p + 1;
    return name;
}

Module *make_host_module(const std::string &path, const std::vector<Export> &exports) {
    // A host module still needs a unique handle: one page of its own.
    void *page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) return nullptr;
    Module *m = new Module;
    m->path = path;
    m->base = (uint8_t *)page;
    m->size = 4096;
    m->exports = exports;
    return m;
}

// The export directory's entry in a loaded image's headers.
const DirectoryEntry &export_entry(const Module *m) {
    const NtHeaders32 *nt = (const NtHeaders32 *)(m->base + ((const DosHeader *)m->base)->e_lfanew);
    return nt->OptionalHeader.DataDirectory[DIR_EXPORT];
}

} // namespace

int compare_names(const char *a, const char *b) {
    for (;; ++a, ++b) {
        unsigned char x = (unsigned char)fold(*a), y = (unsigned char)fold(*b);
        if (x != y || !x) return x - y;
    }
}

// The executable: a module of its own that is never mapped here (the
// simulated game, if any, lives at its handle).
static Module &executable() {
    static Module exe = [] {
        Module m;
        m.path = "C:\\Game\\game.exe";
        m.base = (uint8_t *)0x400000;
        m.permanent = true;
        return m;
    }();
    return exe;
}

std::vector<Module *> &modules() {
    static std::vector<Module *> list;
    if (list.empty()) {
        list.push_back(&executable());
        list.push_back(make_host_module("C:\\Windows\\system32\\KERNEL32.dll", kernel32_exports()));
        list.push_back(make_host_module("C:\\Windows\\system32\\msvcrt.dll", msvcrt_exports()));
        list.push_back(make_host_module("C:\\Windows\\system32\\USER32.dll", user32_exports()));
        for (Module *m : list) m->permanent = true;
    }
    return list;
}

Module *module_by_handle(const void *handle) {
    for (Module *m : modules())
        if (m->base == handle) return m;
    return nullptr;
}

Module *find_module(const char *name) {
    // Windows appends ".dll" to a name without an extension; a trailing dot
    // stands for "no extension".
    std::string want = name;
    const char *last = base_name(name);
    if (!strchr(last, '.')) want += ".dll";
    else if (want.back() == '.') want.pop_back();
    bool full = last != name;
    for (Module *m : modules()) {
        const char *have = full ? m->path.c_str() : base_name(m->path.c_str());
        if (compare_names(have, want.c_str()) == 0) return m;
    }
    return nullptr;
}

void *export_by_name(const Module *m, const char *name) {
    if (!m->image) {
        for (const Export &e : m->exports)
            if (strcmp(e.name, name) == 0) return (void *)e.address;
        return nullptr;
    }
    const DirectoryEntry &dir = export_entry(m);
    if (!dir.VirtualAddress) return nullptr;
    const ExportDirectory *ed = (const ExportDirectory *)(m->base + dir.VirtualAddress);
    const uint32_t *names = (const uint32_t *)(m->base + ed->AddressOfNames);
    const uint16_t *ordinals = (const uint16_t *)(m->base + ed->AddressOfNameOrdinals);
    for (uint32_t i = 0; i < ed->NumberOfNames; ++i)
        if (strcmp((const char *)m->base + names[i], name) == 0)
            return export_by_ordinal(m, ed->Base + ordinals[i]);
    return nullptr;
}

void *export_by_ordinal(const Module *m, uint32_t ordinal) {
    if (!m->image) return nullptr;
    const DirectoryEntry &dir = export_entry(m);
    if (!dir.VirtualAddress) return nullptr;
    const ExportDirectory *ed = (const ExportDirectory *)(m->base + dir.VirtualAddress);
    uint32_t i = ordinal - ed->Base;
    if (i >= ed->NumberOfFunctions) return nullptr;
    uint32_t rva = ((const uint32_t *)(m->base + ed->AddressOfFunctions))[i];
    // A forwarder (an RVA inside the export directory) is not followed.
    if (!rva || (rva >= dir.VirtualAddress && rva < dir.VirtualAddress + dir.Size)) return nullptr;
    return m->base + rva;
}

namespace {
ExportHook export_hook;
AllocationHook allocation_hook;
}

void set_export_hook(ExportHook hook) { export_hook = hook; }

void set_allocation_hook(AllocationHook hook) { allocation_hook = hook; }
void note_allocation(uint32_t caller) {
    if (allocation_hook) allocation_hook(caller);
}

void *linked_export(const Module *m, const char *name) {
    void *p = export_by_name(m, name);
    return export_hook ? export_hook(m, name, p) : p;
}

void *handle(const Module *m) { return m->base; }

const std::string &path(const Module *m) { return m->path; }

Module *module_at(const void *address) {
    const uint8_t *a = (const uint8_t *)address;
    for (Module *m : modules())
        if (m->size && a >= m->base && uint32_t(a - m->base) < m->size) return m;
    return nullptr;
}

std::vector<std::string> export_names(const Module *m) {
    std::vector<std::string> list;
    if (!m->image) {
        for (const Export &e : m->exports) list.push_back(e.name);
        return list;
    }
    const DirectoryEntry &dir = export_entry(m);
    if (!dir.VirtualAddress) return list;
    const ExportDirectory *ed = (const ExportDirectory *)(m->base + dir.VirtualAddress);
    const uint32_t *names = (const uint32_t *)(m->base + ed->AddressOfNames);
    for (uint32_t i = 0; i < ed->NumberOfNames; ++i) list.push_back((const char *)m->base + names[i]);
    return list;
}

void *find_export(const Module *m, const char *name) { return export_by_name(m, name); }

Module *add_module(const std::string &path, const std::vector<Export> &exports) {
    Module *m = make_host_module(path, exports);
    if (m) modules().push_back(m);
    return m;
}

void set_executable(const std::string &path, void *handle) {
    executable().path = path;
    executable().base = (uint8_t *)handle;
}

const std::string &executable_path() { return executable().path; }

std::vector<std::string> provided_imports() {
    std::vector<std::string> out;
    for (const Module *m : modules()) {
        if (!m->permanent || m->image || m->exports.empty()) continue;
        std::vector<std::string> names;
        for (const Export &e : m->exports) names.push_back(e.name);
        std::sort(names.begin(), names.end());
        for (const std::string &n : names) out.push_back(std::string(base_name(m->path.c_str())) + "!" + n);
    }
    return out;
}
void *executable_handle() { return executable().base; }

// ---- the stand-ins of KERNEL32.dll

namespace {

typedef int32_t BOOL;
typedef uint32_t DWORD;

std::string narrow(const WCHAR *w) {
    std::string s;
    for (; *w; ++w) s += *w < 0x80 ? char(*w) : '?';
    return s;
}

void *WINAPI GetModuleHandleA(const char *name) {
    if (!name) return executable_handle();
    Module *m = find_module(name);
    if (!m) set_last_error(ERROR_MOD_NOT_FOUND);
    return m ? m->base : nullptr;
}
void *WINAPI GetModuleHandleW(const WCHAR *name) {
    return name ? GetModuleHandleA(narrow(name).c_str()) : executable_handle();
}
// Only modules already in the process are "loaded"; nothing is read from disk.
void *WINAPI LoadLibraryA(const char *name) { return GetModuleHandleA(name); }
void *WINAPI LoadLibraryW(const WCHAR *name) { return GetModuleHandleW(name); }
BOOL WINAPI DisableThreadLibraryCalls(void *module) { return module_by_handle(module) ? 1 : 0; }
BOOL WINAPI FreeLibrary(void *module) {
    if (!module_by_handle(module)) return set_last_error(ERROR_INVALID_HANDLE), 0;
    return 1; // modules stay for the life of the process
}

void *WINAPI GetProcAddress(void *module, const char *name) {
    Module *m = module_by_handle(module);
    if (!m) return set_last_error(ERROR_INVALID_HANDLE), nullptr;
    void *p = uintptr_t(name) < 0x10000 ? export_by_ordinal(m, uint32_t(uintptr_t(name))) : linked_export(m, name);
    if (!p) set_last_error(ERROR_PROC_NOT_FOUND);
    return p;
}

// As Windows Vista and later: a path that does not fit is cut to size - 1
// characters and terminated, and the result is size.
DWORD WINAPI GetModuleFileNameA(void *module, char *buffer, DWORD size) {
    const std::string *path = &executable_path();
    if (module) {
        Module *m = module_by_handle(module);
        if (!m) return set_last_error(ERROR_MOD_NOT_FOUND), 0;
        path = &m->path;
    }
    if (!size) return set_last_error(ERROR_INSUFFICIENT_BUFFER), 0;
    DWORD n = DWORD(path->size());
    if (n < size) {
        memcpy(buffer, path->c_str(), n + 1);
        set_last_error(0);
        return n;
    }
    memcpy(buffer, path->c_str(), size - 1);
    buffer[size - 1] = 0;
    set_last_error(ERROR_INSUFFICIENT_BUFFER);
    return size;
}

// By name, as GetModuleHandle, or with FROM_ADDRESS (4) the module whose
// image holds the address.  Modules are never unloaded, so the reference
// count flags change nothing.
BOOL module_handle_ex(DWORD flags, const void *name_or_address, bool wide, void **out) {
    if (!out) return set_last_error(ERROR_INVALID_PARAMETER), 0;
    *out = nullptr;
    if (flags & 4) {
        uint32_t a = uint32_t(uintptr_t(name_or_address));
        for (Module *m : modules())
            if (m->image && a - uint32_t(uintptr_t(m->base)) < m->size) return *out = m->base, 1;
        return set_last_error(ERROR_MOD_NOT_FOUND), 0;
    }
    *out = wide ? GetModuleHandleW((const WCHAR *)name_or_address) : GetModuleHandleA((const char *)name_or_address);
    return *out != nullptr;
}
BOOL WINAPI GetModuleHandleExA(DWORD flags, const char *name, void **out) { return module_handle_ex(flags, name, false, out); }

} // namespace

#define E(name) {#name, (const void *)&name}

std::vector<Export> module_exports() {
    return {E(GetModuleHandleA), E(GetModuleHandleW), E(GetModuleHandleExA), E(LoadLibraryA),
            E(LoadLibraryW), E(FreeLibrary), E(DisableThreadLibraryCalls), E(GetProcAddress), E(GetModuleFileNameA)};
}

} // namespace pe
