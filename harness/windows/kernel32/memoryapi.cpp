// Stand-ins of KERNEL32.dll's virtual memory: blocks of VirtualAlloc mapped
// readable, writable and executable throughout.  Protection is kept as a
// record, page by page, so that VirtualProtect and VirtualQuery answer what
// was set; nothing faults for it.  A DLL's pages start with the protection
// Windows gives its sections (.text execute and read, .data read and write),
// its headers read-only.
#include <string.h>
#include <map>
#include <sys/mman.h>
#include "loader/modules.h"
#include "loader/pe_format.h"
#include "windows/host.h"
#include "windows/standin.h"
#include "windows/teb.h"

namespace pe {

namespace {

typedef int32_t BOOL;
typedef uint32_t DWORD;

enum : DWORD {
    MEM_COMMIT = 0x1000,
    MEM_RESERVE = 0x2000,
    MEM_DECOMMIT = 0x4000,
    MEM_RELEASE = 0x8000,
    MEM_FREE = 0x10000,
    MEM_PRIVATE = 0x20000,
    MEM_IMAGE = 0x1000000,
    PAGE_NOACCESS = 0x01,
    PAGE_READONLY = 0x02,
    PAGE_READWRITE = 0x04,
    PAGE_EXECUTE = 0x10,
    PAGE_EXECUTE_READ = 0x20,
    PAGE_EXECUTE_READWRITE = 0x40,
    PAGE_EXECUTE_WRITECOPY = 0x80, // an image's protection as mapped
    SCN_MEM_EXECUTE = 0x20000000,
    SCN_MEM_READ = 0x40000000,
    SCN_MEM_WRITE = 0x80000000,
};

struct Block {
    uint32_t base, size, protect; // protect: as allocated
};
std::vector<Block> blocks;

uint32_t page_down(uint32_t a) { return a & ~4095u; }
uint32_t page_up(uint32_t a) { return (a + 4095u) & ~4095u; }

const Module *image_at(uint32_t address) {
    for (const Module *m : modules())
        if (m->image && address - uint32_t(uintptr_t(m->base)) < m->size)
            return m;
    return nullptr;
}

// The protection Windows maps an image's page with: its section's, from
// the section's characteristics; the headers' (and any gap's) read-only.
DWORD section_protection(const Module *m, uint32_t page) {
    const NtHeaders32 *nt = (const NtHeaders32 *)(m->base + ((const DosHeader *)m->base)->e_lfanew);
    const SectionHeader *sec =
        (const SectionHeader *)((const uint8_t *)&nt->OptionalHeader + nt->FileHeader.SizeOfOptionalHeader);
    uint32_t rva = page - uint32_t(uintptr_t(m->base)), align = nt->OptionalHeader.SectionAlignment;
    for (unsigned i = 0; i < nt->FileHeader.NumberOfSections; ++i) {
        uint32_t size = sec[i].VirtualSize ? sec[i].VirtualSize : sec[i].SizeOfRawData;
        size = align ? (size + align - 1) / align * align : size;
        if (rva - sec[i].VirtualAddress >= size)
            continue;
        uint32_t c = sec[i].Characteristics;
        bool x = c & SCN_MEM_EXECUTE, r = c & SCN_MEM_READ, w = c & SCN_MEM_WRITE;
        if (x)
            return w ? PAGE_EXECUTE_READWRITE : r ? PAGE_EXECUTE_READ : PAGE_EXECUTE;
        return w ? PAGE_READWRITE : r ? PAGE_READONLY : PAGE_NOACCESS;
    }
    return PAGE_READONLY;
}

// The protection set on pages; a page not in it is an image's as mapped,
// or, outside any image or block, taken as read, write and execute.
std::map<uint32_t, DWORD> protections;
DWORD protection_of(uint32_t page) {
    auto it = protections.find(page);
    if (it != protections.end())
        return it->second;
    const Module *m = image_at(page);
    return m ? section_protection(m, page) : DWORD(PAGE_EXECUTE_READWRITE);
}
void protect_pages(uint32_t from, uint32_t to, DWORD protect) {
    for (uint32_t p = page_down(from); p < to; p += 4096)
        protections[p] = protect;
}

// The thread's stack, as the TEB gives it: one reservation from its limit
// up to its base, backed throughout.
bool in_stack(uint32_t address) {
    const uint8_t *t = teb_block();
    if (!t)
        return false;
    uint32_t base, limit;
    memcpy(&base, t + TEB_STACK_BASE, 4);
    memcpy(&limit, t + TEB_STACK_LIMIT, 4);
    return address >= limit && address < base;
}
uint32_t stack_limit() {
    uint32_t limit;
    memcpy(&limit, teb_block() + TEB_STACK_LIMIT, 4);
    return limit;
}

const Block *block_at(uint32_t address) {
    for (const Block &b : blocks)
        if (address - b.base < b.size)
            return &b;
    return nullptr;
}

void *WINAPI VirtualAlloc(void *address, uint32_t size, DWORD type, DWORD protect) {
    note_allocation(uint32_t(uintptr_t(__builtin_return_address(0))));
    if (!size || !(type & (MEM_COMMIT | MEM_RESERVE)))
        return set_last_error(ERROR_INVALID_PARAMETER), nullptr;
    uint32_t want = page_down(uint32_t(uintptr_t(address)));
    if (address && !(type & MEM_RESERVE)) { // commit inside a reservation: already backed
        if (in_stack(want) && in_stack(want + size - 1)) {
            protect_pages(want, uint32_t(uintptr_t(address)) + size, protect);
            return (void *)uintptr_t(want);
        }
        const Block *b = block_at(want);
        if (!b || want + size > b->base + b->size)
            return set_last_error(ERROR_INVALID_ADDRESS), nullptr;
        protect_pages(want, uint32_t(uintptr_t(address)) + size, protect);
        return (void *)uintptr_t(want);
    }
    uint32_t length = page_up(uint32_t(uintptr_t(address)) + size) - want;
    void *p =
        mmap((void *)uintptr_t(want), length, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return set_last_error(ERROR_NOT_ENOUGH_MEMORY), nullptr;
    if (address && uintptr_t(p) != want) {
        munmap(p, length);
        return set_last_error(ERROR_INVALID_ADDRESS), nullptr;
    }
    blocks.push_back({uint32_t(uintptr_t(p)), length, protect});
    protect_pages(uint32_t(uintptr_t(p)), uint32_t(uintptr_t(p)) + length, protect);
    return p;
}

BOOL WINAPI VirtualFree(void *address, uint32_t size, DWORD type) {
    uint32_t a = uint32_t(uintptr_t(address));
    const Block *b = block_at(a);
    if (type == MEM_RELEASE) {
        if (size || !b || b->base != a)
            return set_last_error(ERROR_INVALID_PARAMETER), 0;
        munmap(address, b->size);
        protections.erase(protections.lower_bound(b->base), protections.lower_bound(b->base + b->size));
        blocks.erase(blocks.begin() + (b - blocks.data()));
        return 1;
    }
    if (type == MEM_DECOMMIT && b)
        return 1; // pages stay mapped
    return set_last_error(ERROR_INVALID_PARAMETER), 0;
}

// The old protection is the first page's.
BOOL WINAPI VirtualProtect(void *address, uint32_t size, DWORD protect, DWORD *old) {
    if (!old)
        return set_last_error(ERROR_INVALID_PARAMETER), 0; // Windows demands it
    uint32_t a = uint32_t(uintptr_t(address));
    *old = protection_of(page_down(a));
    protect_pages(a, a + size, protect);
    return 1;
}

struct MemoryInfo {
    uint32_t base, allocation_base, allocation_protect, region_size, state, protect, type;
};
static_assert(sizeof(MemoryInfo) == 28, "MEMORY_BASIC_INFORMATION");

// Images, VirtualAlloc blocks and the thread's stack (whose allocation base
// is its limit, where a guard page may go back after an overflow) are
// reported as such; any other address as one committed private page, which
// is all the start-up code asks about.
uint32_t WINAPI VirtualQuery(const void *address, MemoryInfo *info, uint32_t length) {
    if (length < sizeof *info) // NtQueryVirtualMemory's STATUS_INFO_LENGTH_MISMATCH
        return set_last_error(ERROR_BAD_LENGTH), 0;
    uint32_t a = uint32_t(uintptr_t(address)), page = page_down(a);
    MemoryInfo mi = {page, page, PAGE_EXECUTE_READWRITE, 4096, MEM_COMMIT, protection_of(page), MEM_PRIVATE};
    if (const Module *m = image_at(a)) {
        // The region: the pages from here on with the same protection.
        uint32_t end = page + 4096, image_end = uint32_t(uintptr_t(m->base)) + m->size;
        while (end < image_end && protection_of(end) == mi.protect)
            end += 4096;
        mi.allocation_base = uint32_t(uintptr_t(m->base));
        mi.allocation_protect = PAGE_EXECUTE_WRITECOPY;
        mi.region_size = end - page;
        mi.type = MEM_IMAGE;
    }
    if (in_stack(a)) {
        mi.allocation_base = stack_limit();
        mi.allocation_protect = PAGE_READWRITE;
    }
    if (const Block *b = block_at(a)) {
        // The region: the pages from here on with the same protection.
        uint32_t end = page + 4096;
        while (end < b->base + b->size && protection_of(end) == mi.protect)
            end += 4096;
        mi.allocation_base = b->base;
        mi.allocation_protect = b->protect;
        mi.region_size = end - page;
    }
    *info = mi;
    return sizeof *info;
}

BOOL WINAPI FlushInstructionCache(void *, const void *, uint32_t) { return 1; }

} // namespace

size_t virtual_blocks() { return blocks.size(); }

void forget_protections(uint32_t base, uint32_t size) {
    protections.erase(protections.lower_bound(base), protections.lower_bound(base + size));
}

#define E(name) \
    { #name, (const void *)&name }
std::vector<Export> memory_exports() {
    return {E(VirtualAlloc), E(VirtualFree), E(VirtualProtect), E(VirtualQuery), E(FlushInstructionCache)};
}

} // namespace pe
