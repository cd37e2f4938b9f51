/* Heaps and memory: the process heap and private heaps, the Local calls,
 * virtual memory as patches use it to write into the game's code, and the
 * C runtime's allocation. */
#include <errno.h>
#include <malloc.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>
#include "fixture.h"

static int zeroed(const unsigned char *p, size_t n) {
    while (n--)
        if (*p++)
            return 0;
    return 1;
}

static void check_heaps(void) {
    HANDLE heap = GetProcessHeap(), own;
    unsigned char *p;
    CHECK(heap != NULL);
    CHECK(GetProcessHeap() == heap);
    p = HeapAlloc(heap, HEAP_ZERO_MEMORY, 100);
    CHECK(p != NULL && zeroed(p, 100));
    CHECK_EQ(HeapSize(heap, 0, p), 100);
    memcpy(p, "keep", 5);
    p = HeapReAlloc(heap, HEAP_ZERO_MEMORY, p, 5000);
    CHECK(p != NULL && strcmp((char *)p, "keep") == 0 && zeroed(p + 100, 4900));
    CHECK_EQ(HeapSize(heap, 0, p), 5000);
    CHECK(HeapFree(heap, 0, p));
    CHECK(HeapFree(heap, 0, NULL)); /* freeing nothing succeeds */

    own = HeapCreate(0, 0, 0);
    CHECK(own != NULL);
    p = HeapAlloc(own, 0, 64);
    CHECK(p != NULL);
    CHECK(HeapFree(own, 0, p));
    CHECK(HeapDestroy(own));
    /* A heap of fixed size refuses more than it holds. */
    own = HeapCreate(0, 4096, 8192);
    CHECK(HeapAlloc(own, 0, 65536) == NULL);
    HeapDestroy(own);
}

static void check_local(void) {
    HLOCAL h = LocalAlloc(LMEM_ZEROINIT, 32);
    CHECK(h != NULL && zeroed(h, 32));
    CHECK(LocalFree(h) == NULL); /* null on success */
    CHECK(LocalFree(NULL) == NULL);
}

static int a_variable = 1;
static const char a_constant[] = "constant";

/* A DLL's own pages answer its sections' protection, as Windows maps them:
 * code execute and read, data read and write, constants read-only, the
 * headers read-only (the PE format's section characteristics; Microsoft's
 * documentation of VirtualQuery and the memory protection constants). */
static void check_image_pages(void) {
    MEMORY_BASIC_INFORMATION info;
    DWORD old = 0;
    HMODULE self = NULL;
    static const struct {
        const void *address;
        DWORD protect;
    } cases[] = {
        {(const void *)check_image_pages, PAGE_EXECUTE_READ},
        {&a_variable, PAGE_READWRITE},
        {a_constant, PAGE_READONLY},
    };
    size_t i;
    CHECK(GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                             (const char *)check_image_pages, &self));
    for (i = 0; i < sizeof cases / sizeof *cases; ++i) {
        CHECK_EQ(VirtualQuery(cases[i].address, &info, sizeof info), sizeof info);
        CHECK_EQ(info.Protect, cases[i].protect);
        CHECK_EQ(info.Type, MEM_IMAGE);
        CHECK(info.AllocationBase == (void *)self);
    }
    CHECK_EQ(VirtualQuery(self, &info, sizeof info), sizeof info);
    CHECK_EQ(info.Protect, PAGE_READONLY);
    /* A hook's first step answers the code's own protection, and the second
     * puts it back. */
    CHECK(VirtualProtect((void *)check_image_pages, 5, PAGE_EXECUTE_READWRITE, &old));
    CHECK_EQ(old, PAGE_EXECUTE_READ);
    CHECK(VirtualProtect((void *)check_image_pages, 5, old, &old));
    CHECK_EQ(old, PAGE_EXECUTE_READWRITE);
    CHECK(VirtualProtect(&a_variable, 4, PAGE_READONLY, &old));
    CHECK_EQ(old, PAGE_READWRITE);
    CHECK(VirtualProtect(&a_variable, 4, old, &old));
}

static void check_virtual(void) {
    MEMORY_BASIC_INFORMATION info;
    DWORD old = 0;
    unsigned char *p = VirtualAlloc(NULL, 10000, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    CHECK(p != NULL);
    CHECK_EQ((uintptr_t)p % 4096, 0);
    CHECK(zeroed(p, 10000));
    CHECK_EQ(VirtualQuery(p + 5000, &info, sizeof info), sizeof info);
    CHECK(info.AllocationBase == p);
    CHECK(info.BaseAddress == p + 4096);
    CHECK_EQ(info.State, MEM_COMMIT);
    CHECK_EQ(info.Type, MEM_PRIVATE);
    CHECK_EQ(info.RegionSize, 8192); /* pages from the address to the block's end */
    CHECK_EQ(VirtualQuery(p, &info, 4), 0);
    CHECK_EQ(GetLastError(), ERROR_BAD_LENGTH);

    /* What patches do to the game's code: make it writable, write, put the
     * old protection back, flush. */
    CHECK(VirtualProtect(p, 5, PAGE_EXECUTE_READWRITE, &old));
    CHECK_EQ(old, PAGE_READWRITE);
    p[0] = 0xc3;
    CHECK(VirtualProtect(p, 5, old, &old));
    CHECK_EQ(old, PAGE_EXECUTE_READWRITE);
    CHECK(!VirtualProtect(p, 5, PAGE_READWRITE, NULL));
    CHECK(FlushInstructionCache(GetCurrentProcess(), p, 5));

    CHECK(!VirtualFree(p, 10000, MEM_RELEASE)); /* releasing takes size 0 */
    CHECK_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    CHECK(!VirtualFree(p + 4096, 0, MEM_RELEASE)); /* and the block's start */
    CHECK(VirtualFree(p, 0, MEM_RELEASE));
    CHECK(VirtualAlloc(NULL, 0, MEM_COMMIT, PAGE_READWRITE) == NULL);
    CHECK_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

/* Freeing what the heap never gave, or gave and took back: Windows' heap
 * refuses it, HeapFree answering FALSE with ERROR_INVALID_PARAMETER (Wine's
 * conformance tests dlls/kernel32/tests/heap.c; Microsoft's documentation of
 * HeapFree), and qdsim reports the call instead of ending. */
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"
#pragma GCC diagnostic ignored "-Wuse-after-free"
static void check_bad_frees(void) {
    HANDLE heap = GetProcessHeap(), own = HeapCreate(0, 0, 0);
    char local[16];
    unsigned char *p = HeapAlloc(heap, 0, 16), *q = malloc(16);
    struct {
        HANDLE heap;
        void *pointer;
    } cases[] = {
        {heap, local},
        {heap, p + 4}, /* inside a block */
        {own, p},      /* another heap's */
        {heap, q},     /* malloc's */
    };
    size_t i;
    for (i = 0; i < sizeof cases / sizeof *cases; ++i) {
        SetLastError(0);
        CHECK(!HeapFree(cases[i].heap, 0, cases[i].pointer));
        CHECK_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
        CHECK(strncmp(fixture_host->last_notice(), "bad free|", 9) == 0);
    }
    CHECK(HeapFree(heap, 0, p));
    CHECK(!HeapFree(heap, 0, p)); /* twice */
    free(q);
    free(q);
    CHECK(strncmp(fixture_host->last_notice(), "bad free|", 9) == 0);
    free(local + 1);
    CHECK(realloc(local, 32) == NULL);
    CHECK(LocalFree(local) == local);
    HeapDestroy(own);
}
#pragma GCC diagnostic pop

static void check_runtime(void) {
    unsigned char *p = malloc(40), *q;
    CHECK(p != NULL);
    memset(p, 7, 40);
    q = realloc(p, 4000);
    CHECK(q != NULL && q[39] == 7);
    free(q);
    p = realloc(NULL, 8); /* as malloc */
    CHECK(p != NULL);
    free(p);
    free(NULL);
    p = calloc(10, 10);
    CHECK(p != NULL && zeroed(p, 100));
    free(p);
    p = _aligned_malloc(100, 64);
    CHECK(p != NULL && (uintptr_t)p % 64 == 0);
    _aligned_free(p);
    errno = 0;
    CHECK(_aligned_malloc(8, 3) == NULL); /* not a power of two */
    CHECK_EQ(errno, EINVAL);
}

void run_checks(void) {
    check_heaps();
    check_local();
    check_virtual();
    check_image_pages();
    check_runtime();
    check_bad_frees();
}
