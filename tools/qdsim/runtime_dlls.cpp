// Runtime DLLs the game's folder will not have: a patch built against the
// shared runtime of its compiler imports them, and Windows then refuses to
// load it at all.  Named at load with the link flags that remove them.
#include <stdint.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <fstream>
#include <iterator>
#include <vector>
#include <string>
#include "loader/loader.h"
#include "loader/pe_format.h"
#include "runtime_dlls.h"
#include "contract.h"

namespace qdsim {

namespace {

struct Runtime {
    const char *prefix; // of the DLL's name, letter case ignored
    const char *fix;
};
const Runtime runtimes[] = {
    {"libgcc_s_", "link with -static-libgcc"},
    {"libstdc++", "link with -static-libstdc++ -static-libgcc"},
    {"libwinpthread", "link with -static (mingw's threads then come from libwinpthread.a)"},
    {"msvcp", "build with MSVC's /MT (the static runtime) instead of /MD"},
    {"vcruntime", "build with MSVC's /MT (the static runtime) instead of /MD"},
    {"ucrtbase", "build with MSVC's /MT (the static runtime) instead of /MD"},
    {"api-ms-win-crt-", "build with MSVC's /MT (the static runtime) instead of /MD"},
    {"msvcr1", "build with MSVC's /MT (the static runtime) instead of /MD"},
    {"msvcr7", "build with MSVC's /MT (the static runtime) instead of /MD"},
    {"msvcr8", "build with MSVC's /MT (the static runtime) instead of /MD"},
    {"msvcr9", "build with MSVC's /MT (the static runtime) instead of /MD"},
};

} // namespace

int check_runtime_imports(const std::string &file) {
    int found = 0;
    // Read from the file, before the entry point (which may already call
    // into those DLLs) runs; a file the loader cannot read (or a folder, a
    // named pipe that could block) is its to name.
    struct stat st;
    if (stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return found;
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto at = [&](size_t offset, size_t size) -> const char * {
        return offset <= bytes.size() && size <= bytes.size() - offset ? bytes.data() + offset : nullptr;
    };
    const pe::DosHeader *dos = (const pe::DosHeader *)at(0, sizeof(pe::DosHeader));
    const pe::NtHeaders32 *nt = dos ? (const pe::NtHeaders32 *)at(dos->e_lfanew, sizeof(pe::NtHeaders32)) : nullptr;
    if (!nt || nt->OptionalHeader.NumberOfRvaAndSizes <= pe::DIR_IMPORT)
        return found;
    const pe::SectionHeader *sections =
        (const pe::SectionHeader *)at(dos->e_lfanew + 24 + nt->FileHeader.SizeOfOptionalHeader,
                                      nt->FileHeader.NumberOfSections * sizeof(pe::SectionHeader));
    if (!sections)
        return found;
    // The file offset of an RVA, through the section that holds it.
    auto offset_of = [&](uint32_t rva) -> size_t {
        for (int i = 0; i < nt->FileHeader.NumberOfSections; i++) {
            const pe::SectionHeader &h = sections[i];
            if (rva >= h.VirtualAddress && rva - h.VirtualAddress < h.SizeOfRawData)
                return h.PointerToRawData + (rva - h.VirtualAddress);
        }
        return SIZE_MAX;
    };
    uint32_t rva = nt->OptionalHeader.DataDirectory[pe::DIR_IMPORT].VirtualAddress;
    for (; rva; rva += sizeof(pe::ImportDescriptor)) {
        const pe::ImportDescriptor *d = (const pe::ImportDescriptor *)at(offset_of(rva), sizeof(pe::ImportDescriptor));
        if (!d || !d->Name)
            return found;
        const char *name = at(offset_of(d->Name), 1);
        if (!name || !memchr(name, 0, bytes.data() + bytes.size() - name))
            return found;
        for (const Runtime &r : runtimes)
            if (strncasecmp(name, r.prefix, strlen(r.prefix)) == 0) {
                size_t slash = file.find_last_of('/');
                load_fault("%s imports %s, a runtime DLL of its compiler that the game's folder does not have: "
                           "Windows will not load the patch; %s",
                           file.substr(slash == std::string::npos ? 0 : slash + 1).c_str(), name, r.fix);
                found++;
                break;
            }
    }
    return found;
}

} // namespace qdsim
