// The Windows thread environment block, reached through FS as DLL code
// expects: mingw's start-up reads the TEB's self pointer at fs:[0x18] and
// the stack base behind it.  glibc on i386 keeps its thread pointer in GS,
// so FS is free for this.
#include <asm/ldt.h>
#include <pthread.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>
#include "windows/host.h"
#include "windows/standin.h"
#include "windows/teb.h"

namespace pe {

namespace {

enum : uint32_t { PAGE = 4096, TLS_POINTER_COUNT = PAGE / 4 };

// Page 0: the TEB; page 1: ThreadLocalStoragePointer (one pointer per DLL
// with implicit TLS); page 2: the PEB, all zero.
uint8_t *block;
uint8_t implicit_used[TLS_POINTER_COUNT];

uint32_t &word(uint32_t offset) { return *(uint32_t *)(block + offset); }

void stack_bounds(uint32_t *base, uint32_t *limit) {
    pthread_attr_t attr;
    void *addr;
    size_t size;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        if (pthread_attr_getstack(&attr, &addr, &size) == 0) {
            *base = uint32_t(uintptr_t(addr) + size);
            *limit = uint32_t(uintptr_t(addr));
            pthread_attr_destroy(&attr);
            return;
        }
        pthread_attr_destroy(&attr);
    }
    // Not known: a window around the current frame.
    uint32_t here = uint32_t(uintptr_t(&addr));
    *base = (here | (PAGE - 1)) + 1;
    *limit = *base - 256 * 1024;
}

} // namespace

bool install_teb() {
    if (block)
        return true;
    void *pages = mmap(nullptr, 3 * PAGE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED)
        return false;
    block = (uint8_t *)pages;
    word(TEB_EXCEPTION_LIST) = 0xffffffff; // end of the SEH chain
    stack_bounds(&word(TEB_STACK_BASE), &word(TEB_STACK_LIMIT));
    word(TEB_SELF) = uint32_t(uintptr_t(block));
    word(TEB_PROCESS_ID) = uint32_t(getpid());
    word(TEB_THREAD_ID) = uint32_t(syscall(SYS_gettid));
    word(TEB_TLS_POINTER) = uint32_t(uintptr_t(block + PAGE));
    word(TEB_PEB) = uint32_t(uintptr_t(block + 2 * PAGE));

    // LDT entry 0 covers the TEB page; selector 0x07 is entry 0, LDT, ring 3.
    struct user_desc desc;
    memset(&desc, 0, sizeof desc);
    desc.entry_number = 0;
    desc.base_addr = uint32_t(uintptr_t(block));
    desc.limit = PAGE - 1;
    desc.seg_32bit = 1;
    desc.useable = 1;
    if (syscall(SYS_modify_ldt, 1, &desc, sizeof desc) != 0) {
        munmap(block, 3 * PAGE);
        block = nullptr;
        return false;
    }
    asm volatile("movw %w0, %%fs" : : "q"(0x07));
    return true;
}

void *teb() { return block; }
uint8_t *teb_block() { return block; }

uint32_t last_error_value() { return block ? word(TEB_LAST_ERROR) : 0; }

void set_last_error(uint32_t code) {
    if (block)
        word(TEB_LAST_ERROR) = code;
}

uint32_t alloc_implicit_tls(void *data) {
    for (uint32_t i = 0; i < TLS_POINTER_COUNT; ++i)
        if (!implicit_used[i]) {
            implicit_used[i] = 1;
            ((void **)(block + PAGE))[i] = data;
            return i;
        }
    return 0xffffffff;
}

void free_implicit_tls(uint32_t index) {
    if (index >= TLS_POINTER_COUNT)
        return;
    implicit_used[index] = 0;
    ((void **)(block + PAGE))[index] = nullptr;
}

// ---- the stand-ins of KERNEL32.dll

namespace {

typedef int32_t BOOL;
typedef uint32_t DWORD;

uint32_t &teb_word(uint32_t offset) { return *(uint32_t *)(teb_block() + offset); }

// ---- errors

DWORD WINAPI GetLastError() { return teb_word(TEB_LAST_ERROR); }
void WINAPI SetLastError(DWORD code) { set_last_error(code); }

// ---- thread-local slots, kept in the TEB as Windows keeps them

bool slot_used[TLS_SLOT_COUNT];
void *&slot(DWORD index) { return ((void **)(teb_block() + TEB_TLS_SLOTS))[index]; }

DWORD WINAPI TlsAlloc() {
    for (DWORD i = 0; i < TLS_SLOT_COUNT; ++i)
        if (!slot_used[i]) {
            slot_used[i] = true;
            slot(i) = nullptr;
            return i;
        }
    return 0xffffffff; // TLS_OUT_OF_INDEXES
}
BOOL WINAPI TlsFree(DWORD index) {
    if (index >= TLS_SLOT_COUNT || !slot_used[index])
        return set_last_error(ERROR_INVALID_PARAMETER), 0;
    slot_used[index] = false;
    slot(index) = nullptr;
    return 1;
}
// Windows answers for its 1024 expansion slots too, though none is ever
// handed out here: empty, and no failure.
const DWORD TLS_INDEX_END = TLS_SLOT_COUNT + 1024;
void *WINAPI TlsGetValue(DWORD index) {
    if (index >= TLS_INDEX_END)
        return set_last_error(ERROR_INVALID_PARAMETER), nullptr;
    set_last_error(0); // callers tell a stored null from a failure by the last error
    return index < TLS_SLOT_COUNT ? slot(index) : nullptr;
}
BOOL WINAPI TlsSetValue(DWORD index, void *value) {
    if (index >= TLS_SLOT_COUNT)
        return set_last_error(ERROR_INVALID_PARAMETER), 0;
    slot(index) = value;
    return 1;
}

} // namespace

#define E(name) \
    { #name, (const void *)&name }

std::vector<Export> teb_exports() {
    return {E(GetLastError), E(SetLastError), E(TlsAlloc), E(TlsFree), E(TlsGetValue), E(TlsSetValue)};
}

} // namespace pe
