// The stand-ins of KERNEL32.dll and msvcrt.dll, called as DLL code calls
// them: through GetProcAddress, with their Windows calling conventions.
#include <gtest/gtest.h>
#include <stdarg.h>
#include <stdint.h>
#include <string.h>
#include <string>
#include "loader/loader.h"
#include "windows/host.h"
#include "support/standin_imports.h"

namespace {

// Reads one 32-bit word at the given offset from the FS base, which on 32-bit Windows points at
// the thread's TEB. It reads the raw memory DLL code would see, so it gives meaningful values only
// after install_teb() has succeeded. The volatile keeps the compiler from reusing an earlier read,
// since nothing here tells it that the memory can change.
uint32_t fs_word(uint32_t offset) {
    uint32_t v;
    asm volatile("movl %%fs:(%1), %0" : "=r"(v) : "r"(offset));
    return v;
}

typedef void *(PE_STDCALL *GetModuleHandleAFn)(const char *);
typedef uint32_t(PE_STDCALL *GetModuleFileNameAFn)(void *, char *, uint32_t);
typedef void *(PE_STDCALL *GetProcAddressFn)(void *, const char *);
typedef uint32_t(PE_STDCALL *GetLastErrorFn)();

class StandIns : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(pe::install_teb()); }
    // The executable's path and base outlive a test, so the tests that change them rely on this
    // reset.
    void TearDown() override { pe::set_executable("C:\\Game\\game.exe", (void *)0x400000); }
};

TEST_F(StandIns, ModuleHandlesFollowTheWindowsNameRules) {
    auto get_handle = k32<GetModuleHandleAFn>("GetModuleHandleA");
    auto last_error = k32<GetLastErrorFn>("GetLastError");
    // The single export only needs a recognisable address; fs_word serves for that and is never
    // called through it.
    pe::Module *proxy = pe::add_module("C:\\Games\\Tarvel\\ddraw.dll", {{"Hook", (const void *)&fs_word}});
    void *h = pe::handle(proxy);
    pe::set_executable("C:\\Games\\Tarvel\\game.exe", (void *)0x400000);
    struct Case {
        const char *name;
        void *handle;
    } cases[] = {
        {"ddraw.dll", h},
        {"DDRAW.DLL", h},
        {"ddraw", h}, // ".dll" is implied
        {"C:\\Games\\Tarvel\\ddraw.dll", h},
        {"c:/games/tarvel/DDRAW.dll", h},
        {"C:\\Games\\ddraw.dll", nullptr}, // a full path must match whole
        {"ddraw.", nullptr},               // explicitly no extension
        {"version.dll", nullptr},
        {nullptr, (void *)0x400000},
        {"game.exe", (void *)0x400000},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(get_handle(c.name), c.handle) << (c.name ? c.name : "NULL");
        // The last error is checked only after a failed lookup, as a success need not touch it.
        if (!c.handle) {
            EXPECT_EQ(last_error(), 126u) << "ERROR_MOD_NOT_FOUND";
        }
    }
    auto get_proc = k32<GetProcAddressFn>("GetProcAddress");
    EXPECT_EQ(get_proc(h, "Hook"), (void *)&fs_word);
    // Export names are case-sensitive, unlike the module names above.
    EXPECT_EQ(get_proc(h, "hook"), nullptr);
    EXPECT_EQ(last_error(), 127u) << "ERROR_PROC_NOT_FOUND";
    // From here h is stale; only the name is looked up again.
    pe::unload(proxy);
    EXPECT_EQ(get_handle("ddraw.dll"), nullptr);
}

TEST_F(StandIns, ModuleFileNameIsCutToTheBufferAndTerminated) {
    auto file_name = k32<GetModuleFileNameAFn>("GetModuleFileNameA");
    auto last_error = k32<GetLastErrorFn>("GetLastError");
    pe::set_executable("C:\\Game\\game.exe", (void *)0x400000);
    char buf[32];
    // The path has 16 characters and the result leaves out the terminator. A buffer of 17 is
    // therefore an exact fit, while 16 holds 15 characters and the terminator, losing the final
    // "e". Both calls return 16, so the last error is what tells a cut name from a whole one.
    EXPECT_EQ(file_name(nullptr, buf, sizeof buf), 16u);
    EXPECT_STREQ(buf, "C:\\Game\\game.exe");
    EXPECT_EQ(file_name(nullptr, buf, 17), 16u);
    EXPECT_EQ(file_name(nullptr, buf, 16), 16u);
    EXPECT_STREQ(buf, "C:\\Game\\game.ex");
    EXPECT_EQ(last_error(), 122u) << "ERROR_INSUFFICIENT_BUFFER";
    EXPECT_EQ(file_name(pe::handle(pe::find_module("msvcrt.dll")), buf, sizeof buf), 30u);
    EXPECT_STREQ(buf, "C:\\Windows\\system32\\msvcrt.dll");
}

TEST_F(StandIns, LastErrorAndTlsSlotsLiveInTheTeb) {
    k32<void(PE_STDCALL *)(uint32_t)>("SetLastError")(0x1234);
    EXPECT_EQ(fs_word(0x34), 0x1234u);
    auto alloc = k32<uint32_t(PE_STDCALL *)()>("TlsAlloc");
    auto set = k32<int(PE_STDCALL *)(uint32_t, void *)>("TlsSetValue");
    auto get = k32<void *(PE_STDCALL *)(uint32_t)>("TlsGetValue");
    auto release = k32<int(PE_STDCALL *)(uint32_t)>("TlsFree");
    uint32_t a = alloc(), b = alloc();
    // The slot address computed below holds only for the 64 slots stored inside the TEB, at 0xe10
    // to 0xf0c. Slot 1, for example, is at 0xe14.
    ASSERT_LT(a, 64u);
    ASSERT_LT(b, 64u);
    EXPECT_NE(a, b);
    EXPECT_TRUE(set(b, (void *)0xfeed));
    EXPECT_EQ(fs_word(0xe10 + 4 * b), 0xfeedu);
    EXPECT_EQ(get(b), (void *)0xfeed);
    // A slot that was never set reads as null, just like a failed call. Clearing the last error on
    // success is what lets a caller tell the two apart.
    EXPECT_EQ(get(a), nullptr);
    EXPECT_EQ(fs_word(0x34), 0u) << "TlsGetValue clears the last error";
    EXPECT_TRUE(release(a));
    EXPECT_TRUE(release(b));
    EXPECT_FALSE(release(b));
}

TEST_F(StandIns, VirtualBlocksAreReleasedWholeOnly) {
    auto alloc = k32<void *(PE_STDCALL *)(void *, uint32_t, uint32_t, uint32_t)>("VirtualAlloc");
    auto release = k32<int(PE_STDCALL *)(void *, uint32_t, uint32_t)>("VirtualFree");
    // Counts are compared with this starting value, so blocks that already exist do not matter.
    size_t before = pe::virtual_blocks();
    uint8_t *p = (uint8_t *)alloc(nullptr, 10, 0x3000, 0x40);
    ASSERT_NE(p, nullptr);
    // 0xc3 is the x86 near return, so the call below comes straight back, provided the page may be
    // executed.
    p[0] = 0xc3; // executable and writable
    ((void (*)())p)();
    EXPECT_EQ(pe::virtual_blocks(), before + 1);
    EXPECT_FALSE(release(p, 10, 0x8000)) << "MEM_RELEASE takes size 0";
    EXPECT_FALSE(release(p + 1, 0, 0x8000)) << "and the block's start";
    EXPECT_TRUE(release(p, 0, 0x8000));
    EXPECT_EQ(pe::virtual_blocks(), before);
    EXPECT_FALSE(release(p, 0, 0x8000)) << "released once";
}

TEST_F(StandIns, RuntimeKeepsMsvcrtConventions) {
    auto stricmp = import <int (*)(const char *, const char *)>("msvcrt.dll", "_stricmp");
    EXPECT_EQ(stricmp("Tarvel", "tARVEL"), 0);
    // Folded to lower case, '_' (0x5f) sorts before 'z' (0x7a); folded to upper case it would sort
    // after 'Z' (0x5a) and the sign would flip.
    EXPECT_LT(stricmp("_a", "Za"), 0) << "letters fold to lower case, which sorts '_' first";
    auto vsnprintf_ = import <int (*)(char *, size_t, const char *, va_list)>("msvcrt.dll", "_vsnprintf");
    // _vsnprintf takes a va_list, so this wrapper turns ordinary variadic arguments into one.
    auto format = [&](char *buf, size_t n, const char *f, ...) {
        va_list ap;
        va_start(ap, f);
        int r = vsnprintf_(buf, n, f, ap);
        va_end(ap);
        return r;
    };
    char buf[8];
    // The filler shows which bytes were left alone: after "1234" goes into four bytes, buf[4] must
    // still be '#'.
    memset(buf, '#', sizeof buf);
    EXPECT_EQ(format(buf, 4, "%d", 1234), 4);
    EXPECT_EQ(std::string(buf, 5), "1234#") << "exact fit: no terminator";
    EXPECT_EQ(format(buf, 4, "%d", 12345), -1);
    EXPECT_EQ(format(buf, 8, "%d", 12345), 5);
    EXPECT_STREQ(buf, "12345");
    // For a data export the import is the variable's address, so it is dereferenced rather than
    // called.
    EXPECT_EQ(*import <const int *>("msvcrt.dll", "__mb_cur_max"), 1) << "a data export";
    // Only the first member is declared, which is enough because nothing past it is read.
    struct Lconv {
        const char *decimal_point;
    };
    EXPECT_STREQ(import <const Lconv *(*)()>("msvcrt.dll", "localeconv")()->decimal_point, ".");
}

} // namespace
