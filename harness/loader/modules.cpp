// The process's module list: loaded DLLs, host modules and the built-in
// stand-ins, with the name rules of GetModuleHandleA and export lookup.
#include <string.h>
#include <sys/mman.h>
#include "loader/modules.h"
#include "loader/pe_format.h"
#include "windows/builtin_dlls.h"

namespace pe {

namespace {

// Keeps the list of Module records that handle, name and address lookups walk from the front, so
// the first match wins. modules() fills it on first use, with the executable ahead of the built-in
// DLLs; modules added later go behind them. Host modules answer from their Export array, loaded
// images from the export directory in mapped memory, whose tables the loader has checked. Names
// compare through fold, which ignores ASCII case and treats a slash as a backslash.
char fold(char c) {
    if (c >= 'A' && c <= 'Z')
        return char(c - 'A' + 'a');
    return c == '/' ? '\\' : c;
}

// Returns a pointer into path, not a copy. find_module relies on this: a result different from the
// argument means there was a separator.
const char *base_name(const char *path) {
    const char *name = path;
    for (const char *p = path; *p; ++p)
        if (*p == '\\' || *p == '/')
            name = p + 1;
    return name;
}

// The page is never written or executed; it only reserves an address range, which module_at can
// also match. The caller puts the module in the list.
Module *make_host_module(const std::string &path, const std::vector<Export> &exports) {
    // A host module still needs a unique handle: one page of its own.
    void *page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED)
        return nullptr;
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

// The result works like strcmp's: 0 for "KERNEL32.dll" and "kernel32.DLL", negative when a is a
// prefix of b.
int compare_names(const char *a, const char *b) {
    for (;; ++a, ++b) {
        unsigned char x = (unsigned char)fold(*a), y = (unsigned char)fold(*b);
        if (x != y || !x)
            return x - y;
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
    // Built once: unload ignores permanent modules, so the list does not become empty again.
    if (list.empty()) {
        list.push_back(&executable());
        for (const BuiltinDll &dll : builtin_dlls())
            list.push_back(make_host_module(dll.path, dll.exports));
        for (Module *m : list)
            m->permanent = true;
    }
    return list;
}

// Matches the exact base only; module_at accepts an address inside the module as well.
Module *module_by_handle(const void *handle) {
    for (Module *m : modules())
        if (m->base == handle)
            return m;
    return nullptr;
}

Module *find_module(const char *name) {
    // Windows appends ".dll" to a name without an extension; a trailing dot
    // stands for "no extension".
    std::string want = name;
    // Only the last component is searched for a dot: "kernel32" becomes "kernel32.dll",
    // "C:\v1.2\foo" gets ".dll" too, and "foo." becomes "foo".
    const char *last = base_name(name);
    if (!strchr(last, '.'))
        want += ".dll";
    else if (want.back() == '.')
        want.pop_back();
    // With a separator in the name the whole path must match, otherwise just the last component.
    bool full = last != name;
    for (Module *m : modules()) {
        const char *have = full ? m->path.c_str() : base_name(m->path.c_str());
        if (compare_names(have, want.c_str()) == 0)
            return m;
    }
    return nullptr;
}

void *export_by_name(const Module *m, const char *name) {
    if (!m->image) {
        for (const Export &e : m->exports)
            if (strcmp(e.name, name) == 0)
                return (void *)e.address;
        return nullptr;
    }
    const DirectoryEntry &dir = export_entry(m);
    if (!dir.VirtualAddress)
        return nullptr;
    const ExportDirectory *ed = (const ExportDirectory *)(m->base + dir.VirtualAddress);
    const uint32_t *names = (const uint32_t *)(m->base + ed->AddressOfNames);
    const uint16_t *ordinals = (const uint16_t *)(m->base + ed->AddressOfNameOrdinals);
    // A linear, case-sensitive search, so the table need not be sorted. ordinals[i] is an index,
    // and Base is added because export_by_ordinal subtracts it again: Base 5 and index 2 give
    // ordinal 7, then index 2. The detour applies its range and forwarder checks.
    for (uint32_t i = 0; i < ed->NumberOfNames; ++i)
        if (strcmp((const char *)m->base + names[i], name) == 0)
            return export_by_ordinal(m, ed->Base + ordinals[i]);
    return nullptr;
}

void *export_by_ordinal(const Module *m, uint32_t ordinal) {
    if (!m->image)
        return nullptr;
    const DirectoryEntry &dir = export_entry(m);
    if (!dir.VirtualAddress)
        return nullptr;
    const ExportDirectory *ed = (const ExportDirectory *)(m->base + dir.VirtualAddress);
    // An ordinal below Base wraps: 3 - 5 is 0xfffffffe, which the one comparison refuses too.
    uint32_t i = ordinal - ed->Base;
    if (i >= ed->NumberOfFunctions)
        return nullptr;
    uint32_t rva = ((const uint32_t *)(m->base + ed->AddressOfFunctions))[i];
    // A forwarder (an RVA inside the export directory) is not followed.
    if (!rva || (rva >= dir.VirtualAddress && rva < dir.VirtualAddress + dir.Size))
        return nullptr;
    return m->base + rva;
}

// Unlike export_by_ordinal, this counts a forwarder as present, so bind_imports does not report
// such an ordinal as one the DLL lacks.
bool has_ordinal(const Module *m, uint32_t ordinal) {
    const DirectoryEntry &dir = export_entry(m);
    if (!m->image || !dir.VirtualAddress)
        return false;
    const ExportDirectory *ed = (const ExportDirectory *)(m->base + dir.VirtualAddress);
    uint32_t i = ordinal - ed->Base;
    return i < ed->NumberOfFunctions && ((const uint32_t *)(m->base + ed->AddressOfFunctions))[i];
}

namespace {
// One hook for the whole process. It is asked at lookup time, so imports bound earlier keep their
// addresses.
ExportHook export_hook;
} // namespace

void set_export_hook(ExportHook hook) { export_hook = hook; }

void *linked_export(const Module *m, const char *name) {
    void *p = export_by_name(m, name);
    return export_hook ? export_hook(m, name, p) : p;
}

void *handle(const Module *m) { return m->base; }

const std::string &path(const Module *m) { return m->path; }

Module *module_at(const void *address) {
    const uint8_t *a = (const uint8_t *)address;
    // Checking a >= base first keeps the difference from going negative. A module of size 0 holds
    // no address.
    for (Module *m : modules())
        if (m->size && a >= m->base && uint32_t(a - m->base) < m->size)
            return m;
    return nullptr;
}

std::vector<std::string> export_names(const Module *m) {
    std::vector<std::string> list;
    if (!m->image) {
        for (const Export &e : m->exports)
            list.push_back(e.name);
        return list;
    }
    const DirectoryEntry &dir = export_entry(m);
    if (!dir.VirtualAddress)
        return list;
    const ExportDirectory *ed = (const ExportDirectory *)(m->base + dir.VirtualAddress);
    const uint32_t *names = (const uint32_t *)(m->base + ed->AddressOfNames);
    // Lists forwarded names too, although export_by_name answers null for them.
    for (uint32_t i = 0; i < ed->NumberOfNames; ++i)
        list.push_back((const char *)m->base + names[i]);
    return list;
}

void *find_export(const Module *m, const char *name) { return export_by_name(m, name); }

// The Export entries hold bare pointers, so the names must outlive the module. A module with the
// name of an earlier one does not replace it in find_module.
Module *add_module(const std::string &path, const std::vector<Export> &exports) {
    Module *m = make_host_module(path, exports);
    if (m)
        modules().push_back(m);
    return m;
}

// Changes the record in place, so the pointer in the module list stays valid and lookups see the
// new path and handle at once.
void set_executable(const std::string &path, void *handle) {
    executable().path = path;
    executable().base = (uint8_t *)handle;
}

const std::string &executable_path() { return executable().path; }

void *executable_handle() { return executable().base; }

} // namespace pe
