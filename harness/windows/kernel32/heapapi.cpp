// Heaps: HeapAlloc and its family, and LocalAlloc (fixed memory only, so
// the handle is the pointer), which FormatMessage's buffers come from.  Each block remembers its size
// and heap, so HeapSize answers what was asked for and a block freed through
// the wrong heap, twice, or never allocated is refused instead of corrupting
// the host's allocator.
#include <stdlib.h>
#include <string.h>
#include <set>
#include "windows/notices.h"
#include "windows/standin.h"
#include "windows/teb.h"

namespace pe {

namespace {

typedef int32_t BOOL;
typedef uint32_t DWORD;

enum : DWORD { HEAP_ZERO_MEMORY = 0x08, HEAP_REALLOC_IN_PLACE_ONLY = 0x10, ZERO_INIT = 0x40 };

struct Heap {
    std::set<void *> blocks;
    uint32_t maximum = 0; // bytes a heap of fixed size holds; 0: growable
    uint32_t used = 0;
};
Heap process_heap;
std::set<Heap *> heaps = {&process_heap};

struct Header {
    uint32_t size;
    Heap *heap;
    uint32_t pad[2]; // keeps the block 16-byte aligned, as the host's malloc
};

Heap *heap_of(void *handle) {
    Heap *h = (Heap *)handle;
    return heaps.count(h) ? h : nullptr;
}
Header *header_of(Heap *heap, void *p) {
    if (!p)
        return nullptr;
    Header *h = (Header *)p - 1;
    return heap->blocks.count(h) ? h : nullptr;
}

void *allocate(Heap *heap, DWORD flags, uint32_t size) {
    if (heap->maximum && size > heap->maximum - heap->used)
        return set_last_error(ERROR_NOT_ENOUGH_MEMORY), nullptr;
    Header *h =
        (Header *)((flags & HEAP_ZERO_MEMORY) ? calloc(1, sizeof(Header) + size) : malloc(sizeof(Header) + size));
    if (!h)
        return set_last_error(ERROR_NOT_ENOUGH_MEMORY), nullptr;
    h->size = size;
    h->heap = heap;
    heap->blocks.insert(h);
    heap->used += size;
    return h + 1;
}

void *WINAPI GetProcessHeap() { return &process_heap; }
void *WINAPI HeapCreate(DWORD, uint32_t, uint32_t maximum) {
    Heap *h = new Heap;
    h->maximum = maximum;
    heaps.insert(h);
    return h;
}
BOOL WINAPI HeapDestroy(void *handle) {
    Heap *h = heap_of(handle);
    if (!h || h == &process_heap)
        return set_last_error(ERROR_INVALID_HANDLE), 0;
    for (void *b : h->blocks)
        free(b);
    heaps.erase(h);
    delete h;
    return 1;
}
void *WINAPI HeapAlloc(void *handle, DWORD flags, uint32_t size) {
    note_allocation(uint32_t(uintptr_t(__builtin_return_address(0))));
    Heap *h = heap_of(handle);
    return h ? allocate(h, flags, size) : (set_last_error(ERROR_INVALID_HANDLE), nullptr);
}
// A pointer the heap never gave is refused, FALSE with
// ERROR_INVALID_PARAMETER, and reported with the call that freed it.
BOOL free_block(const Caller &c, Heap *h, void *p) {
    if (!p)
        return 1;
    Header *b = header_of(h, p);
    if (!b) {
        notify_bad_free(c, p);
        return set_last_error(ERROR_INVALID_PARAMETER), 0;
    }
    h->blocks.erase(b);
    h->used -= b->size;
    free(b);
    return 1;
}
BOOL WINAPI HeapFree(void *handle, DWORD, void *p) {
    Heap *h = heap_of(handle);
    if (!h)
        return set_last_error(ERROR_INVALID_HANDLE), 0;
    return free_block(CALLER("HeapFree"), h, p);
}
void *WINAPI HeapReAlloc(void *handle, DWORD flags, void *p, uint32_t size) {
    note_allocation(uint32_t(uintptr_t(__builtin_return_address(0))));
    Heap *h = heap_of(handle);
    Header *b = h ? header_of(h, p) : nullptr;
    if (!b)
        return set_last_error(h ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE), nullptr;
    uint32_t old = b->size;
    if (size > old && h->maximum && size - old > h->maximum - h->used)
        return set_last_error(ERROR_NOT_ENOUGH_MEMORY), nullptr;
    if (flags & HEAP_REALLOC_IN_PLACE_ONLY) {
        if (size > old)
            return set_last_error(ERROR_NOT_ENOUGH_MEMORY), nullptr;
        h->used = h->used - old + size;
        b->size = size;
        return p;
    }
    h->blocks.erase(b);
    Header *n = (Header *)realloc(b, sizeof(Header) + size);
    if (!n) {
        h->blocks.insert(b);
        return set_last_error(ERROR_NOT_ENOUGH_MEMORY), nullptr;
    }
    h->blocks.insert(n);
    h->used = h->used - old + size;
    n->size = size;
    if ((flags & HEAP_ZERO_MEMORY) && size > old)
        memset((char *)(n + 1) + old, 0, size - old);
    return n + 1;
}
uint32_t WINAPI HeapSize(void *handle, DWORD, const void *p) {
    Heap *h = heap_of(handle);
    Header *b = h ? header_of(h, (void *)p) : nullptr;
    return b ? b->size : (set_last_error(ERROR_INVALID_PARAMETER), 0xffffffff);
}
// LocalAlloc shares the process heap.
void *WINAPI LocalAlloc(DWORD flags, uint32_t size) {
    note_allocation(uint32_t(uintptr_t(__builtin_return_address(0))));
    return allocate(&process_heap, (flags & ZERO_INIT) ? DWORD(HEAP_ZERO_MEMORY) : 0u, size);
}
void *WINAPI LocalFree(void *p) { return free_block(CALLER("LocalFree"), &process_heap, p) ? nullptr : p; }

} // namespace

#define E(name) \
    { #name, (const void *)&name }

std::vector<Export> heap_exports() {
    return {
        E(GetProcessHeap), E(HeapCreate), E(HeapDestroy), E(HeapAlloc), E(HeapFree),
        E(HeapReAlloc),    E(HeapSize),   E(LocalAlloc),  E(LocalFree),
    };
}

} // namespace pe
