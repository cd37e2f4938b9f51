// Stand-ins of KERNEL32.dll's virtual memory: blocks of VirtualAlloc mapped
// readable, writable and executable throughout.  Protection is kept as a
// record, page by page, so that VirtualProtect and VirtualQuery answer what
// was set; nothing faults for it.
#include <string.h>
#include <map>
#include <sys/mman.h>
#include "loader/modules.h"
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
    PAGE_EXECUTE_READWRITE = 0x40,
};

struct Block {
    uint32_t base, size, protect; // protect: as allocated
};
std::vector<Block> blocks;

uint32_t page_down(uint32_t a) { return a & ~4095u; }
uint32_t page_up(uint32_t a) { return (a + 4095u) & ~4095u; }

// The protection set on pages; a page not in it, outside any block, is
// taken as read, write and execute.
std::map<uint32_t, DWORD> protections;
DWORD protection_of(uint32_t page) {
    auto it = protections.find(page);
    return it == protections.end() ? DWORD(PAGE_EXECUTE_READWRITE) : it->second;
}
void protect_pages(uint32_t from, uint32_t to, DWORD protect) {
    for (uint32_t p = page_down(from); p < to; p += 4096)
        protections[p] = protect;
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

// Images and VirtualAlloc blocks are reported as such; any other address as
// one committed private page, which is all the start-up code asks about.
uint32_t WINAPI VirtualQuery(const void *address, MemoryInfo *info, uint32_t length) {
    if (length < sizeof *info) // NtQueryVirtualMemory's STATUS_INFO_LENGTH_MISMATCH
        return set_last_error(ERROR_BAD_LENGTH), 0;
    uint32_t a = uint32_t(uintptr_t(address)), page = page_down(a);
    MemoryInfo mi = {page, page, PAGE_EXECUTE_READWRITE, 4096, MEM_COMMIT, protection_of(page), MEM_PRIVATE};
    for (const Module *m : modules())
        if (m->image && a - uint32_t(uintptr_t(m->base)) < m->size) {
            mi.allocation_base = uint32_t(uintptr_t(m->base));
            mi.region_size = mi.allocation_base + m->size - page;
            mi.type = MEM_IMAGE;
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

#define E(name) \
    { #name, (const void *)&name }
std::vector<Export> memory_exports() {
    return {E(VirtualAlloc), E(VirtualFree), E(VirtualProtect), E(VirtualQuery), E(FlushInstructionCache)};
}

} // namespace pe
