// Loading a DLL: checks of the headers, mapping, base relocations, import
// binding, implicit TLS and the entry point.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <algorithm>
#include "loader/image_check.h"
#include "loader/pe_format.h"
#include "loader/modules.h"
#include "windows/host.h"
#include "windows/notices.h"
#include "windows/standin.h"
#include "windows/teb.h"
#include "loader/system_exports.h"

namespace pe {

namespace {

// Turns the bytes of a DLL into a running Module. load reads a file and hands its bytes to
// load_image, which checks the headers, reserves memory, puts the Module in the process's list and
// runs the steps in a fixed order: copy sections, check directories, relocate, check exports, bind
// imports, set up TLS, then notify. Later steps read the mapped image and rely on what earlier
// ones checked or patched. A failing step leaves its reason in last_error through fail, and
// release undoes whatever was set up.
std::string last_error;

typedef int(PE_STDCALL *EntryFn)(void *module, uint32_t reason, void *reserved);

// Returns false so that a step can stop with "return fail(...)". The text carries no path yet:
// load_image puts the module's path in front.
bool fail(const std::string &message) {
    last_error = message;
    return false;
}

// The image being loaded: everything is checked against its size before use.
struct Image {
    // In load_image, size is the header's SizeOfImage, not the page-rounded length that is mapped:
    // with 0x5100 the mapping is 0x6000 bytes long, but an access at 0x5100 is refused.
    uint8_t *base;
    uint32_t size;
    // Subtracts instead of adding, because rva + length could wrap past 32 bits and look small.
    // With size 0x5000, rva 0x4ffe and length 4, only 2 bytes remain, so the answer is false. A
    // length of 0 at rva == size is accepted.
    bool holds(uint32_t rva, uint32_t length) const { return rva <= size && length <= size - rva; }
    // A NUL-terminated string at rva, or null when it runs off the image.
    const char *string(uint32_t rva) const {
        if (rva >= size)
            return nullptr;
        // The search stops at the end of the image, so a string without its NUL is never read
        // beyond it.
        const void *end = memchr(base + rva, 0, size - rva);
        return end ? (const char *)base + rva : nullptr;
    }
};

// The result points into the file's bytes and lives only as long as they do. Only the MZ mark and
// the room for the headers are checked here; load_image checks the signature and the machine.
const NtHeaders32 *headers_of(const uint8_t *file, size_t size) {
    if (size < sizeof(DosHeader) || ((const DosHeader *)file)->e_magic != 0x5a4d)
        return nullptr;
    uint32_t at = ((const DosHeader *)file)->e_lfanew;
    // An offset beyond the file is ruled out first, since size - at would otherwise wrap to a huge
    // number and pass.
    if (at > size || size - at < sizeof(NtHeaders32))
        return nullptr;
    return (const NtHeaders32 *)(file + at);
}

// The target is a fresh anonymous mapping, which is zero. Whatever is not copied therefore stays
// zero, as uninitialised data must.
bool map_sections(const uint8_t *file, size_t size, const NtHeaders32 *nt, const Image &img) {
    const OptionalHeader32 &opt = nt->OptionalHeader;
    if (opt.SizeOfHeaders > size || opt.SizeOfHeaders > img.size)
        return fail("headers run past the file");
    // The headers have to be in the image too: entry_of, tls_callbacks and the export lookup find
    // them through the module's base, long after the file's bytes are gone.
    memcpy(img.base, file, opt.SizeOfHeaders);
    // The table starts behind the optional header's stated size, which may be larger than the
    // OptionalHeader32 struct.
    const SectionHeader *sec =
        (const SectionHeader *)((const uint8_t *)&nt->OptionalHeader + nt->FileHeader.SizeOfOptionalHeader);
    if ((const uint8_t *)(sec + nt->FileHeader.NumberOfSections) > file + size)
        return fail("section table runs past the file");
    for (unsigned i = 0; i < nt->FileHeader.NumberOfSections; ++i) {
        // The smaller of the two sizes is copied. Raw 0x600 with virtual 0x5a4 copies 0x5a4 bytes,
        // leaving out the file padding; raw 0x200 with virtual 0x1000 copies 0x200 and leaves the
        // rest zero. A VirtualSize of 0 means the raw size counts.
        uint32_t length = sec[i].SizeOfRawData;
        if (sec[i].VirtualSize && sec[i].VirtualSize < length)
            length = sec[i].VirtualSize;
        if (!length)
            continue;
        // The rounded offset, not PointerToRawData itself, is what gets checked and read, so both
        // use the same bytes.
        uint32_t from = raw_data_offset(nt->OptionalHeader, sec[i]);
        if (from > size || length > size - from || !img.holds(sec[i].VirtualAddress, length))
            return fail("section " + printable(sec[i].Name, sizeof sec[i].Name) + " lies outside the image");
        memcpy(img.base + sec[i].VirtualAddress, file + from, length);
    }
    return true;
}

// Works on the mapped image, so it has to follow map_sections. It precedes relocate, which writes
// through the relocation directory's entries.
bool check_directories(const Image &img, const NtHeaders32 *nt) {
    bool moved = uint32_t(uintptr_t(img.base)) != nt->OptionalHeader.ImageBase;
    std::string fault = directory_fault(img.base, img.size, nt, moved);
    return fault.empty() || fail(fault);
}

bool relocate(const Image &img, const OptionalHeader32 &opt) {
    // The difference is taken modulo 2^32, so moving down works as well. From base 0x10000000 to
    // 0x0fff0000 delta is 0xffff0000, and a stored 0x10001234 becomes 0x0fff1234.
    uint32_t delta = uint32_t(uintptr_t(img.base)) - opt.ImageBase;
    if (!delta)
        return true;
    const DirectoryEntry &dir = opt.DataDirectory[DIR_BASERELOC];
    if (!dir.VirtualAddress || !dir.Size)
        return fail("image cannot move from its base and has no relocations");
    if (!img.holds(dir.VirtualAddress, dir.Size))
        return fail("relocations lie outside the image");
    // Compares the bytes left, so a tail too short for another block header ends the loop.
    for (uint32_t at = dir.VirtualAddress; dir.VirtualAddress + dir.Size - at >= sizeof(BaseRelocationBlock);) {
        const BaseRelocationBlock *b = (const BaseRelocationBlock *)(img.base + at);
        // The lower limit also guarantees progress: a block of size 0 would leave at where it is
        // and loop forever.
        if (b->SizeOfBlock < sizeof *b || b->SizeOfBlock > dir.VirtualAddress + dir.Size - at)
            return fail("malformed relocation block");
        const uint16_t *entry = (const uint16_t *)(b + 1);
        // What follows the 8-byte block header is 16-bit entries: a SizeOfBlock of 12 holds (12 -
        // 8) / 2 = 2 of them.
        for (uint32_t n = (b->SizeOfBlock - sizeof *b) / 2; n--; ++entry) {
            // The top 4 bits are the type and the low 12 the offset from the block's address.
            // Entry 0x3abc in a block for 0x1000 is type 3 at rva 0x1abc.
            unsigned type = *entry >> 12;
            uint32_t rva = b->VirtualAddress + (*entry & 0xfff);
            if (type == REL_BASED_ABSOLUTE)
                continue; // padding
            if (type != REL_BASED_HIGHLOW)
                return fail("unsupported relocation type " + std::to_string(type));
            // All four bytes must fit, as the patch rewrites a whole 32-bit address.
            if (!img.holds(rva, 4))
                return fail("relocation outside the image");
            *(uint32_t *)(img.base + rva) += delta;
        }
        at += b->SizeOfBlock;
    }
    return true;
}

// Read while imports are being bound, so switching it affects later loads and leaves bound imports
// as they are.
bool bind_missing;

// What a stub for a missing import reports.
struct Unprovided {
    std::string importer, dll, name;
};

// Reached only from the stub's machine code, which pushes u as the single stack argument. The
// notify called here takes a Notice; the one further down, for a Module, is another overload.
CRTAPI void unprovided_called(const Unprovided *u) {
    Notice n;
    n.kind = Notice::UNPROVIDED_CALL;
    n.caller = u->importer;
    n.function = u->dll + "!" + u->name;
    notify(n); // does not return
}

// A stub of 16 bytes: push the record; call unprovided_called.  It never
// returns, so the calling convention of the missing function does not matter.
void *unprovided_stub(const std::string &importer, const std::string &dll, const std::string &name) {
    // The current page of stubs, 4096 / 16 = 256 to a page. Starting used at 4096 makes the first
    // call map one. A full page is left mapped, because import tables still point into it.
    static uint8_t *page;
    static uint32_t used = 4096;
    if (used + 16 > 4096) {
        void *p = mmap(nullptr, 4096, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // The null makes bind_imports report an unresolved import. used is still unchanged, so the
        // next call tries to map again.
        if (p == MAP_FAILED)
            return nullptr;
        page = (uint8_t *)p;
        used = 0;
    }
    const Unprovided *record = new Unprovided{importer, dll, name}; // lives as long as the stub
    uint8_t *code = page + used;
    used += 16;
    uint32_t arg = uint32_t(uintptr_t(record));
    // A call's displacement counts from the following instruction: the call starts at byte 5 and
    // is 5 long, hence code + 10. For a stub at 0x1000 and a function at 0x3000 it is 0x3000 -
    // 0x100a = 0x1ff6.
    int32_t rel = int32_t(uintptr_t(&unprovided_called) - uintptr_t(code + 10));
    code[0] = 0x68; // push imm32
    memcpy(code + 1, &arg, 4);
    code[5] = 0xe8; // call rel32
    memcpy(code + 6, &rel, 4);
    code[10] = 0xcc; // int3: not reached
    return code;
}

std::string base_of(const std::string &path) {
    size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A name Windows allows a file: not empty, no control characters, none of <>:"|?*.
bool file_name(const char *name) {
    if (!*name)
        return false;
    // Read as unsigned, since a byte from 0x80 up could be negative as a plain char and count as a
    // control character. Backslash and slash are let through, so a name with a folder passes.
    for (const unsigned char *p = (const unsigned char *)name; *p; ++p)
        if (*p < 0x20 || strchr("<>:\"|?*", *p))
            return false;
    return true;
}

// Whether Windows' own DLL has the import by name.  A DLL that is not
// Windows' own may be the game's or another patch's.
bool windows_has(const char *dll, const std::string &name) {
    // True for an unknown DLL too: bind_imports then goes on to the stub or the "unresolved
    // import" message instead of claiming that Windows lacks the function.
    const SystemDll *system = system_dll(dll);
    return !system || system_dll_exports(system, name.c_str());
}

// Whether the DLL an import names has the ordinal.  A loaded DLL answers
// from its export table.  Windows' own DLLs number their exports from 1;
// KERNEL32.dll and msvcrt.dll export every function by name too, without
// gaps, so an ordinal past their count is missing as well (which function
// a smaller one is depends on the Windows version).  Other system DLLs have
// exports by ordinal only that the import libraries do not list.
bool has_ordinal(const Module *from, const char *dll, uint32_t ordinal) {
    if (from && from->image)
        return has_ordinal(from, ordinal);
    const SystemDll *system = system_dll(dll);
    if (!system)
        return true;
    bool named_only = !strcasecmp(system->name, "KERNEL32.dll") || !strcasecmp(system->name, "msvcrt.dll");
    // If KERNEL32.dll had a count of 900, ordinal 900 would pass while 0 and 901 would be refused.
    return ordinal >= 1 && (!named_only || ordinal <= system->count);
}

// Walks two parallel tables for each DLL: the lookup table says what is wanted, and the address
// found goes into the same slot of the address table. It loads no DLLs itself, so a provider has
// to be in the module list already.
bool bind_imports(const Image &img, const OptionalHeader32 &opt, const std::string &importer) {
    const DirectoryEntry &dir = opt.DataDirectory[DIR_IMPORT];
    if (!dir.VirtualAddress)
        return true;
    // The directory's Size is not consulted: the list ends at its terminating descriptor, or fails
    // on reaching the image's end.
    for (uint32_t at = dir.VirtualAddress;; at += sizeof(ImportDescriptor)) {
        if (!img.holds(at, sizeof(ImportDescriptor)))
            return fail("import directory runs off the image");
        const ImportDescriptor *d = (const ImportDescriptor *)(img.base + at);
        // Windows' loader stops at the first descriptor without a name or an address table.
        if (!d->Name || !d->FirstThunk)
            return true;
        const char *dll = img.string(d->Name);
        if (!dll)
            return fail("import directory names no DLL");
        if (!file_name(dll))
            return fail("the import directory names the DLL \"" + printable(dll) +
                        "\", which no file can be called: Windows does not load this DLL");
        // Null is not an error yet. The failure is reported for the first function wanted, so that
        // the message can name it, and a DLL from which nothing is imported passes.
        Module *from = find_module(dll);
        // Without a separate lookup table the address table serves as both. That works because
        // each entry is read into thunk before its slot is overwritten.
        uint32_t lookup = d->OriginalFirstThunk ? d->OriginalFirstThunk : d->FirstThunk;
        // Binding writes the address table: in the headers, it would overwrite them.
        if (d->Name < opt.SizeOfHeaders || lookup < opt.SizeOfHeaders || d->FirstThunk < opt.SizeOfHeaders)
            return fail(std::string("the import table of ") + printable(dll) +
                        " lies in the headers, outside every section");
        for (uint32_t i = 0;; ++i) {
            if (!img.holds(lookup + 4 * i, 4) || !img.holds(d->FirstThunk + 4 * i, 4))
                return fail("import table of " + printable(dll) + " runs off the image");
            uint32_t thunk = ((const uint32_t *)(img.base + lookup))[i];
            if (!thunk)
                break;
            void *address;
            std::string name;
            // The top bit marks an import by ordinal, with the number in the low 16 bits:
            // 0x80000005 is "#5". This path calls export_by_ordinal directly, so the export hook
            // does not see it.
            if (thunk & IMPORT_BY_ORDINAL) {
                uint32_t ordinal = thunk & 0xffff;
                name = "#" + std::to_string(ordinal);
                address = from ? export_by_ordinal(from, ordinal) : nullptr;
                // Fails here only when Windows would lack the ordinal too. One that merely has no
                // provider goes on to the stub or the "unresolved import" message.
                if (!address && !has_ordinal(from, dll, ordinal))
                    return fail("the ordinal " + std::to_string(ordinal) +
                                " could not be located in the dynamic link library " + printable(dll) +
                                ": Windows does not load this DLL (import the function by its name)");
            } else {
                const char *s = img.string(thunk + 2); // behind the 16-bit hint, which is ignored
                if (!s)
                    return fail("import name of " + printable(dll) + " runs off the image");
                if (thunk < opt.SizeOfHeaders)
                    return fail(std::string("an import name of ") + printable(dll) +
                                " lies in the headers, outside every section");
                name = s;
                // Goes through the export hook, which may supply an address even where the module
                // has no such export.
                address = from ? linked_export(from, s) : nullptr;
            }
            // No DLL exports the empty name.
            if (!address && !(thunk & IMPORT_BY_ORDINAL) && (name.empty() || !windows_has(dll, name)))
                return fail("the procedure entry point " + printable(name.c_str()) +
                            " could not be located in the dynamic link library " + printable(dll) +
                            ": Windows does not load this DLL (check the name's spelling where you declare or "
                            "load it, or leave out a function newer Windows versions added)");
            // Only imports that Windows is not known to lack get this far, so a misspelt system
            // function fails the load even with stubs switched on.
            if (!address && bind_missing)
                address = unprovided_stub(base_of(importer), printable(dll), printable(name.c_str()));
            if (!address)
                return fail("unresolved import " + printable(dll) + "!" + printable(name.c_str()));
            ((uint32_t *)(img.base + d->FirstThunk))[i] = uint32_t(uintptr_t(address));
        }
    }
}

// The export directory is read later by GetProcAddress without further checks.
bool check_exports(const Image &img, const OptionalHeader32 &opt) {
    const DirectoryEntry &dir = opt.DataDirectory[DIR_EXPORT];
    if (!dir.VirtualAddress)
        return true;
    if (!img.holds(dir.VirtualAddress, sizeof(ExportDirectory)))
        return fail("export directory lies outside the image");
    const ExportDirectory *ed = (const ExportDirectory *)(img.base + dir.VirtualAddress);
    // The counts are limited before they are multiplied: 4 * 0x40000001 would wrap to 4 and pass
    // holds.
    if (ed->NumberOfFunctions > img.size / 4 || ed->NumberOfNames > img.size / 4 ||
        !img.holds(ed->AddressOfFunctions, 4 * ed->NumberOfFunctions) ||
        !img.holds(ed->AddressOfNames, 4 * ed->NumberOfNames) ||
        !img.holds(ed->AddressOfNameOrdinals, 2 * ed->NumberOfNames))
        return fail("export tables lie outside the image");
    // Each name must end inside the image, because export_by_name runs strcmp on it without a
    // limit.
    for (uint32_t i = 0; i < ed->NumberOfNames; ++i)
        if (!img.string(((const uint32_t *)(img.base + ed->AddressOfNames))[i]))
            return fail("export name lies outside the image");
    // An entry of 0 passes: it marks an ordinal without a function, which the lookup answers with
    // null.
    for (uint32_t i = 0; i < ed->NumberOfFunctions; ++i)
        if (((const uint32_t *)(img.base + ed->AddressOfFunctions))[i] >= img.size)
            return fail("export lies outside the image");
    return true;
}

typedef void(PE_STDCALL *TlsCallback)(void *module, uint32_t reason, void *reserved);

// The callbacks of the TLS directory, in order; the directory holds VAs.
std::vector<TlsCallback> tls_callbacks(const Module *m) {
    std::vector<TlsCallback> list;
    const NtHeaders32 *nt = (const NtHeaders32 *)(m->base + ((const DosHeader *)m->base)->e_lfanew);
    const DirectoryEntry &dir = nt->OptionalHeader.DataDirectory[DIR_TLS];
    if (!dir.VirtualAddress)
        return list;
    const TlsDirectory32 *tls = (const TlsDirectory32 *)(m->base + dir.VirtualAddress);
    // These addresses are used as pointers directly, which is right only after relocate has
    // adjusted them and setup_tls has checked them. A null table gives an empty list.
    for (const uint32_t *cb = (const uint32_t *)uintptr_t(tls->AddressOfCallBacks); cb && *cb; ++cb)
        list.push_back((TlsCallback)uintptr_t(*cb));
    return list;
}

// Needs the relocated image: the directory holds absolute addresses, and subtracting the base
// turns them back into offsets for holds. With base 0x10000000, 0x10003000 becomes 0x3000; an
// address below the base wraps to a huge offset.
bool setup_tls(Module *m, const Image &img, const OptionalHeader32 &opt) {
    const DirectoryEntry &dir = opt.DataDirectory[DIR_TLS];
    if (!dir.VirtualAddress)
        return true;
    if (!img.holds(dir.VirtualAddress, sizeof(TlsDirectory32)))
        return fail("TLS directory lies outside the image");
    const TlsDirectory32 *tls = (const TlsDirectory32 *)(img.base + dir.VirtualAddress);
    uint32_t start = tls->StartAddressOfRawData - uint32_t(uintptr_t(img.base));
    uint32_t length = tls->EndAddressOfRawData - tls->StartAddressOfRawData;
    uint32_t index_at = tls->AddressOfIndex - uint32_t(uintptr_t(img.base));
    // The start of an empty template is not checked, as nothing is read from it.
    if ((length && !img.holds(start, length)) || !img.holds(index_at, 4))
        return fail("TLS directory points outside the image");
    if (tls->AddressOfCallBacks) {
        uint32_t cb_at = tls->AddressOfCallBacks - uint32_t(uintptr_t(img.base));
        for (;; cb_at += 4) {
            if (!img.holds(cb_at, 4))
                return fail("TLS callbacks run off the image");
            uint32_t cb = *(const uint32_t *)(img.base + cb_at);
            if (!cb)
                break;
            if (!img.holds(cb - uint32_t(uintptr_t(img.base)), 1))
                return fail("TLS callback outside the image");
        }
    }
    // The thread's copy of the template, then the zero fill behind it.
    uint8_t *data = (uint8_t *)calloc(1, length + tls->SizeOfZeroFill + 1);
    // The extra byte in the request keeps it above zero, since calloc may answer a request for 0
    // bytes with null, which would look like a failure here.
    if (!data)
        return fail("out of memory for TLS");
    memcpy(data, img.base + start, length);
    m->tls_block = data;
    // The index is also stored where AddressOfIndex points, because the DLL's own code reads it
    // there to find its block.
    m->tls_index = alloc_implicit_tls(data);
    if (m->tls_index == 0xffffffff)
        return fail("no TLS index left");
    *(uint32_t *)(img.base + index_at) = m->tls_index;
    return true;
}

// Runs no DLL code, so it also serves images that were only partly set up. The module leaves the
// list first, so lookups no longer find it while its memory goes; m is invalid afterwards.
void release(Module *m) {
    auto &list = modules();
    list.erase(std::remove(list.begin(), list.end(), m), list.end());
    if (m->tls_block) {
        free_implicit_tls(m->tls_index);
        free(m->tls_block);
    }
    forget_protections(uint32_t(uintptr_t(m->base)), m->size);
    munmap(m->base, m->size);
    delete m;
}

EntryFn entry_of(const Module *m) {
    const NtHeaders32 *nt = (const NtHeaders32 *)(m->base + ((const DosHeader *)m->base)->e_lfanew);
    // An rva of 0 means the DLL has no entry point, which notify counts as success.
    uint32_t rva = nt->OptionalHeader.AddressOfEntryPoint;
    return rva ? (EntryFn)(m->base + rva) : nullptr;
}

Module *running_entry;

// Runs a DLL's TLS callbacks and entry point for `reason`, marked as its
// entry point running; false when the entry point answered 0.
bool notify(Module *m, uint32_t reason) {
    // Saved and restored like a stack: if A's entry point loads B, B is the running one until it
    // returns, then A again.
    Module *outer = running_entry;
    running_entry = m;
    // Callbacks return nothing, so only the entry point can refuse. The list is complete before
    // the first callback runs.
    for (TlsCallback cb : tls_callbacks(m))
        cb(m->base, reason, nullptr);
    EntryFn entry = entry_of(m);
    bool ok = !entry || entry(m->base, reason, nullptr);
    running_entry = outer;
    return ok;
}

} // namespace

// Holds the latest failure. A successful load does not clear it, so it means something only after
// a null result.
const std::string &error() { return last_error; }

Module *entry_point_running() { return running_entry; }

void bind_missing_imports(bool on) { bind_missing = on; }

// Reads the whole file into memory first. The image is a copy, so neither the file nor these bytes
// are needed once the load returns.
Module *load(const std::string &file, const std::string &module_path) {
    // Only a plain file is read: a folder has no bytes, and a named pipe or
    // a device could keep the read waiting or going forever.
    struct stat st;
    // When stat itself fails, fopen is left to fail and give the reason.
    if (stat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        last_error = file + (S_ISDIR(st.st_mode) ? ": a folder, not a DLL" : ": not a plain file, not a DLL");
        return nullptr;
    }
    FILE *f = fopen(file.c_str(), "rb");
    if (!f) {
        last_error = file + ": " + strerror(errno);
        return nullptr;
    }
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, f)) > 0;)
        bytes.insert(bytes.end(), chunk, chunk + n);
    // fread returns 0 at the end of the file and on an error alike; ferror tells them apart and
    // must be asked before the file is closed.
    bool failed = ferror(f);
    fclose(f);
    if (failed) {
        last_error = file + ": " + strerror(errno);
        return nullptr;
    }
    return load_image(bytes.data(), bytes.size(), module_path.empty() ? file : module_path);
}

Module *load_image(const void *bytes, size_t size, const std::string &module_path) {
    const uint8_t *file = (const uint8_t *)bytes;
    const NtHeaders32 *nt = headers_of(file, size);
    // The steps below index DataDirectory without looking at NumberOfRvaAndSizes again, so a
    // header with fewer than DIR_COUNT entries is refused here.
    if (!nt || nt->Signature != 0x4550 || nt->FileHeader.Machine != 0x14c || nt->OptionalHeader.Magic != 0x10b ||
        nt->FileHeader.SizeOfOptionalHeader < sizeof(OptionalHeader32) ||
        nt->OptionalHeader.NumberOfRvaAndSizes < DIR_COUNT) {
        last_error = module_path + ": not a 32-bit PE image";
        return nullptr;
    }
    const OptionalHeader32 &opt = nt->OptionalHeader;
    std::string fault = header_fault(file, size, nt);
    if (!fault.empty()) {
        last_error = module_path + ": " + fault;
        return nullptr;
    }
    // Done before anything is mapped, so a failure leaves nothing to undo, and before any code of
    // the DLL runs.
    if (!install_teb()) {
        last_error = std::string("cannot install the TEB: modify_ldt: ") + strerror(errno);
        return nullptr;
    }

    // At the preferred base when that is free, anywhere else otherwise.
    uint32_t size_mapped = (opt.SizeOfImage + 4095) & ~4095u;
    // Rounding up to pages can wrap: a SizeOfImage of 0xfffff001 gives 0, which is refused here as
    // well.
    if (!size_mapped || opt.AddressOfEntryPoint >= opt.SizeOfImage) {
        last_error = module_path + ": image size or entry point out of range";
        return nullptr;
    }
    // Without MAP_FIXED the address is only a wish. The kernel picks another place when it is
    // taken, so existing mappings are not overwritten, and relocate makes up the difference.
    void *at = mmap((void *)uintptr_t(opt.ImageBase), size_mapped, PROT_READ | PROT_WRITE | PROT_EXEC,
                    MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (at == MAP_FAILED) {
        last_error = module_path + ": cannot map " + std::to_string(size_mapped) + " bytes";
        return nullptr;
    }
    Module *m = new Module;
    m->path = module_path;
    m->base = (uint8_t *)at;
    m->size = size_mapped;
    m->image = true;
    Image img = {m->base, opt.SizeOfImage};
    // Listed before its imports are bound, so that a DLL importing from its own name can find
    // itself.
    modules().push_back(m);

    // The order matters: check_exports precedes bind_imports, which may search this very image's
    // export tables, and setup_tls follows relocate. The chain stops at the first failure.
    if (!map_sections(file, size, nt, img) || !check_directories(img, nt) || !relocate(img, opt) ||
        !check_exports(img, opt) || !bind_imports(img, opt, module_path) || !setup_tls(m, img, opt)) {
        std::string why = last_error;
        release(m);
        last_error = module_path + ": " + why;
        return nullptr;
    }
    // The entry point may load other DLLs and so change last_error; the message is therefore
    // written only after it has returned.
    if (!notify(m, DLL_PROCESS_ATTACH)) {
        release(m);
        last_error = module_path + ": the entry point refused DLL_PROCESS_ATTACH";
        return nullptr;
    }
    return m;
}

void unload(Module *m) {
    if (m->permanent)
        return;
    // A host module has no PE headers from which notify could read callbacks or an entry point.
    if (m->image)
        notify(m, DLL_PROCESS_DETACH); // in the order of Windows: TLS callbacks first
    release(m);
}

} // namespace pe
