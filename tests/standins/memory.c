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
    check_runtime();
}
