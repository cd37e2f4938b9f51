// Freeing a pointer the heap never gave, held against Windows: HeapFree
// and LocalFree refuse it (FALSE with ERROR_INVALID_PARAMETER, LocalFree
// answering the pointer; Wine's conformance tests dlls/kernel32/tests/heap.c
// and Microsoft's documentation of HeapFree and LocalFree), and msvcrt's free
// and realloc never take it to the host's allocator.  Each is reported with
// the call that made it.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string>
#include <vector>
#include "windows/host.h"
#include "support/standin_imports.h"

namespace {

typedef void *(PE_STDCALL *GetHeapFn)();
typedef void *(PE_STDCALL *HeapAllocFn)(void *, uint32_t, uint32_t);
typedef int(PE_STDCALL *HeapFreeFn)(void *, uint32_t, void *);
typedef void *(PE_STDCALL *LocalFreeFn)(void *);
typedef uint32_t(PE_STDCALL *LastErrorFn)();
typedef void *(*MallocFn)(size_t);
typedef void (*FreeFn)(void *);
typedef void *(*ReallocFn)(void *, size_t);

std::vector<pe::Notice> seen;

TEST(Heap, FreeingWhatTheHeapNeverGaveIsRefusedAndReported) {
    ASSERT_TRUE(pe::install_teb());
    pe::set_notice_hook([](const pe::Notice &n) { seen.push_back(n); });
    void *heap = k32<GetHeapFn>("GetProcessHeap")();
    auto heap_alloc = k32<HeapAllocFn>("HeapAlloc");
    auto heap_free = k32<HeapFreeFn>("HeapFree");
    auto local_free = k32<LocalFreeFn>("LocalFree");
    auto last_error = k32<LastErrorFn>("GetLastError");
    auto malloc_ = import <MallocFn>("msvcrt.dll", "malloc");
    auto free_ = import <FreeFn>("msvcrt.dll", "free");
    auto realloc_ = import <ReallocFn>("msvcrt.dll", "realloc");
    char local[16];
    char *block = (char *)heap_alloc(heap, 0, 16), *given = (char *)malloc_(16);
    struct Case {
        const char *function;
        bool refused; // the call answered as Windows refuses
    } cases[] = {
        {"HeapFree", !heap_free(heap, 0, local) && last_error() == 87},
        {"HeapFree", !heap_free(heap, 0, block + 4) && last_error() == 87},
        {"HeapFree", !heap_free(heap, 0, given) && last_error() == 87},
        {"LocalFree", local_free(local) == local},
        {"free", (free_(local + 3), true)},
        {"free", (free_(block), true)},
        {"realloc", realloc_(local, 64) == nullptr},
    };
    pe::set_notice_hook(nullptr);
    ASSERT_EQ(seen.size(), sizeof cases / sizeof *cases);
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_TRUE(cases[i].refused) << i;
        EXPECT_EQ(seen[i].kind, pe::Notice::BAD_FREE) << i;
        EXPECT_EQ(seen[i].function, cases[i].function) << i;
    }
    char text[16];
    snprintf(text, sizeof text, "0x%08X", unsigned(uintptr_t(local)));
    EXPECT_EQ(seen[0].text, text);
    free_(given); // its own block: no report
    EXPECT_TRUE(heap_free(heap, 0, block));
    EXPECT_EQ(seen.size(), sizeof cases / sizeof *cases);
}

} // namespace
