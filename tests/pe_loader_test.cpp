// The PE loader: a hand-made DLL whose own code reports what the loader did
// (base relocations, import binding, TLS callbacks, the entry point and the
// TEB it saw through FS), then the built DLLs themselves.
#include <gtest/gtest.h>
#include <setjmp.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <string>
#include <vector>
#include "loader/loader.h"
#include "windows/host.h"
#include "loader/pe_format.h"
#include "qd_options.h"
#include "loader/system_exports.h"

namespace {

// ---- a minimal DLL, built byte by byte

// What the fixture's code records, at the start of its only section.
struct Seen {
    uint32_t module; // the entry point's first argument
    uint32_t reason; // its second
    uint32_t teb;    // fs:[0x18] as the entry point read it
    uint32_t entry_calls;
    uint32_t tls_calls;
    uint32_t tls_reason;
    uint32_t entry_calls_at_tls; // entry_calls when the TLS callback ran
};

const uint32_t FIXTURE_BASE = 0x5a000000, SECTION = 0x1000;
// Section offsets of the fixture's parts.
enum : uint32_t {
    SEEN = 0x000,
    TLS_TEMPLATE = 0x040,
    TLS_INDEX = 0x048,
    TLS_CALLBACKS = 0x04c,
    TLS_DIR = 0x060,
    CODE = 0x100,
    IMPORTS = 0x200,
    EXPORTS = 0x300,
    RELOCS = 0x400,
    SECTION_SIZE = 0x600,
};

struct FixtureOptions {
    std::string dll = "KERNEL32.dll";
    std::string function = "GetCurrentProcessId";
    uint32_t ordinal = 0;      // nonzero: import by this ordinal instead
    uint32_t entry_result = 1; // what the entry point returns
};

struct Builder {
    std::vector<uint8_t> s = std::vector<uint8_t>(SECTION_SIZE);
    std::vector<uint32_t> relocs; // section offsets of absolute addresses
    uint32_t at = 0;

    static uint32_t rva(uint32_t off) { return SECTION + off; }
    void put(std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes)
            s[at++] = b;
    }
    void word(uint32_t v) {
        memcpy(&s[at], &v, 4);
        at += 4;
    }
    void address(uint32_t off) { // an absolute address of a section offset, relocated
        relocs.push_back(at);
        word(FIXTURE_BASE + rva(off));
    }
    void text(uint32_t off, const std::string &t) { memcpy(&s[off], t.c_str(), t.size() + 1); }
};

std::vector<uint8_t> build_fixture(const FixtureOptions &opt) {
    Builder b;
    // Entry point: record module, reason and the TEB, count the call.
    b.at = CODE;
    b.put({0x8b, 0x44, 0x24, 0x04, 0xa3}); // mov eax,[esp+4]; mov [seen.module],eax
    b.address(SEEN + offsetof(Seen, module));
    b.put({0x8b, 0x44, 0x24, 0x08, 0xa3}); // mov eax,[esp+8]; mov [seen.reason],eax
    b.address(SEEN + offsetof(Seen, reason));
    b.put({0x64, 0xa1, 0x18, 0, 0, 0, 0xa3}); // mov eax,fs:[0x18]; mov [seen.teb],eax
    b.address(SEEN + offsetof(Seen, teb));
    b.put({0xff, 0x05}); // inc dword [seen.entry_calls]
    b.address(SEEN + offsetof(Seen, entry_calls));
    b.put({0xb8}); // mov eax,entry_result; ret 12
    b.word(opt.entry_result);
    b.put({0xc2, 0x0c, 0x00});
    uint32_t entry = CODE;
    // TLS callback: count, record the reason and how often the entry point ran.
    uint32_t tls_callback = b.at;
    b.put({0xff, 0x05});
    b.address(SEEN + offsetof(Seen, tls_calls));
    b.put({0x8b, 0x44, 0x24, 0x08, 0xa3});
    b.address(SEEN + offsetof(Seen, tls_reason));
    b.put({0xa1});
    b.address(SEEN + offsetof(Seen, entry_calls));
    b.put({0xa3});
    b.address(SEEN + offsetof(Seen, entry_calls_at_tls));
    b.put({0xc2, 0x0c, 0x00});
    // fixture_seen(): the address of Seen.  fixture_import(): the import, called.
    uint32_t fn_seen = b.at;
    b.put({0xb8});
    b.address(SEEN);
    b.put({0xc3});
    uint32_t fn_import = b.at;
    b.put({0xff, 0x25}); // jmp [iat]
    b.address(IMPORTS + 0x50);

    // TLS: 4 bytes of template, 8 of zero fill, one callback.
    b.text(TLS_TEMPLATE, "TLS");
    b.at = TLS_CALLBACKS;
    b.address(tls_callback);
    b.at = TLS_DIR;
    b.address(TLS_TEMPLATE);
    b.address(TLS_TEMPLATE + 4);
    b.address(TLS_INDEX);
    b.address(TLS_CALLBACKS);
    b.word(8);

    // Imports: one descriptor, then the null one; lookup table at +0x40,
    // address table at +0x50, DLL name at +0x60, hint and name at +0x80.
    b.at = IMPORTS;
    for (uint32_t v : {b.rva(IMPORTS + 0x40), 0u, 0u, b.rva(IMPORTS + 0x60), b.rva(IMPORTS + 0x50)})
        b.word(v);
    uint32_t thunk = opt.ordinal ? pe::IMPORT_BY_ORDINAL | opt.ordinal : b.rva(IMPORTS + 0x80);
    b.at = IMPORTS + 0x40;
    b.word(thunk);
    b.at = IMPORTS + 0x50;
    b.word(thunk);
    b.text(IMPORTS + 0x60, opt.dll);
    b.text(IMPORTS + 0x82, opt.function);

    // Exports: fixture_import and fixture_seen, in name order.
    b.at = EXPORTS;
    for (uint32_t v : {0u, 0u, 0u, b.rva(EXPORTS + 0x50), 1u, 2u, 2u, b.rva(EXPORTS + 0x30), b.rva(EXPORTS + 0x38),
                       b.rva(EXPORTS + 0x40)})
        b.word(v);
    b.at = EXPORTS + 0x30;
    b.word(b.rva(fn_import));
    b.word(b.rva(fn_seen));
    b.word(b.rva(EXPORTS + 0x60));
    b.word(b.rva(EXPORTS + 0x70));
    b.put({0, 0, 1, 0});
    b.text(EXPORTS + 0x50, "fixture.dll");
    b.text(EXPORTS + 0x60, "fixture_import");
    b.text(EXPORTS + 0x70, "fixture_seen");

    // Base relocations: one block for the section's page.
    b.at = RELOCS;
    uint32_t count = uint32_t(b.relocs.size() + (b.relocs.size() & 1));
    b.word(b.rva(0));
    b.word(8 + 2 * count);
    for (uint32_t r : b.relocs)
        b.put({uint8_t(r), uint8_t(pe::REL_BASED_HIGHLOW << 4 | r >> 8)});
    if (b.relocs.size() & 1)
        b.put({0, 0}); // REL_BASED_ABSOLUTE padding

    // Headers: DOS header, NT headers at 0x40, one section at file offset 0x200.
    std::vector<uint8_t> file(0x200 + SECTION_SIZE);
    pe::DosHeader dos = {};
    dos.e_magic = 0x5a4d;
    dos.e_lfanew = 0x40;
    memcpy(&file[0], &dos, sizeof dos);
    pe::NtHeaders32 nt = {};
    nt.Signature = 0x4550;
    nt.FileHeader = {0x14c, 1, 0, 0, 0, sizeof(pe::OptionalHeader32), 0x2102};
    pe::OptionalHeader32 &o = nt.OptionalHeader;
    o.Magic = 0x10b;
    o.AddressOfEntryPoint = b.rva(entry);
    o.ImageBase = FIXTURE_BASE;
    o.SectionAlignment = 0x1000;
    o.FileAlignment = 0x200;
    o.SizeOfImage = 0x2000;
    o.SizeOfHeaders = 0x200;
    o.NumberOfRvaAndSizes = pe::DIR_COUNT;
    o.DataDirectory[pe::DIR_EXPORT] = {b.rva(EXPORTS), 0x80};
    o.DataDirectory[pe::DIR_IMPORT] = {b.rva(IMPORTS), 40};
    o.DataDirectory[pe::DIR_BASERELOC] = {b.rva(RELOCS), 8 + 2 * count};
    o.DataDirectory[pe::DIR_TLS] = {b.rva(TLS_DIR), sizeof(pe::TlsDirectory32)};
    memcpy(&file[0x40], &nt, sizeof nt);
    pe::SectionHeader sh = {{'.', 't', 'e', 'x', 't'}, 0x1000, SECTION, SECTION_SIZE, 0x200, 0, 0, 0, 0, 0xe0000060};
    memcpy(&file[0x40 + sizeof nt], &sh, sizeof sh);
    memcpy(&file[0x200], b.s.data(), SECTION_SIZE);
    return file;
}

// Unloads whatever a test loaded, so that names stay free for the next one.
class PeLoader : public testing::Test {
protected:
    std::vector<pe::Module *> loaded;
    pe::Module *load_fixture(const FixtureOptions &opt, const std::string &path) {
        std::vector<uint8_t> file = build_fixture(opt);
        pe::Module *m = pe::load_image(file.data(), file.size(), path);
        if (m)
            loaded.push_back(m);
        return m;
    }
    pe::Module *load_fixture_bytes(const std::vector<uint8_t> &file, const std::string &path) {
        pe::Module *m = pe::load_image(file.data(), file.size(), path);
        if (m)
            loaded.push_back(m);
        return m;
    }
    pe::Module *load_file(const char *file, const std::string &path = "") {
        pe::Module *m = pe::load(file, path);
        if (m)
            loaded.push_back(m);
        return m;
    }
    void TearDown() override {
        for (auto it = loaded.rbegin(); it != loaded.rend(); ++it)
            pe::unload(*it);
    }
};

int get_nothing(qd_int32, QdOptionsValue *) { return 0; }
qd_int32 set_nothing(qd_int32, qd_int32, const char *) { return QD_SET_SAVED; }

const Seen *seen(pe::Module *m) { return ((const Seen *(*)())pe::find_export(m, "fixture_seen"))(); }

uint32_t fs_word(uint32_t offset) {
    uint32_t v;
    asm volatile("movl %%fs:(%1), %0" : "=r"(v) : "r"(offset));
    return v;
}

TEST_F(PeLoader, RunsTheTlsCallbackThenTheEntryPointOnceEach) {
    pe::Module *m = load_fixture({}, "C:\\Game\\fixture.dll");
    ASSERT_NE(m, nullptr) << pe::error();
    const Seen *s = seen(m);
    EXPECT_EQ(s->tls_calls, 1u);
    EXPECT_EQ(s->tls_reason, uint32_t(pe::DLL_PROCESS_ATTACH));
    EXPECT_EQ(s->entry_calls_at_tls, 0u);
    EXPECT_EQ(s->entry_calls, 1u);
    EXPECT_EQ(s->module, uint32_t(uintptr_t(pe::handle(m))));
    EXPECT_EQ(s->reason, uint32_t(pe::DLL_PROCESS_ATTACH));
}

TEST_F(PeLoader, GivesDllCodeATebThroughFs) {
    pe::Module *m = load_fixture({}, "C:\\Game\\fixture.dll");
    ASSERT_NE(m, nullptr) << pe::error();
    uint32_t teb = uint32_t(uintptr_t(pe::teb()));
    EXPECT_EQ(seen(m)->teb, teb);
    EXPECT_EQ(fs_word(0x18), teb);
    EXPECT_EQ(fs_word(0x00), 0xffffffffu) << "end of the exception chain";
    uint32_t stack_base = fs_word(0x04), stack_limit = fs_word(0x08), here = uint32_t(uintptr_t(&teb));
    EXPECT_TRUE(stack_limit < here && here < stack_base) << std::hex << stack_limit << " " << here << " " << stack_base;
    uint32_t peb = fs_word(0x30);
    ASSERT_NE(peb, 0u);
    EXPECT_EQ(*(const uint32_t *)uintptr_t(peb + 0x0c), 0u) << "a zeroed PEB";
}

TEST_F(PeLoader, CopiesTheTlsTemplateForItsIndex) {
    pe::Module *m = load_fixture({}, "C:\\Game\\fixture.dll");
    ASSERT_NE(m, nullptr) << pe::error();
    const uint8_t *base = (const uint8_t *)pe::handle(m);
    uint32_t index = *(const uint32_t *)(base + SECTION + TLS_INDEX);
    const char *data = ((const char *const *)uintptr_t(fs_word(0x2c)))[index];
    ASSERT_NE(data, nullptr);
    EXPECT_STREQ(data, "TLS");
    EXPECT_EQ(memcmp(data + 4, "\0\0\0\0\0\0\0\0", 8), 0) << "zero fill";
    pe::Module *other = load_fixture({}, "C:\\Game\\fixture2.dll");
    ASSERT_NE(other, nullptr) << pe::error();
    EXPECT_NE(*(const uint32_t *)((const uint8_t *)pe::handle(other) + SECTION + TLS_INDEX), index);
}

TEST_F(PeLoader, RelocatesWhenThePreferredBaseIsTaken) {
    pe::Module *first = load_fixture({}, "C:\\Game\\first.dll");
    pe::Module *second = load_fixture({}, "C:\\Game\\second.dll");
    ASSERT_NE(first, nullptr) << pe::error();
    ASSERT_NE(second, nullptr) << pe::error();
    EXPECT_EQ(pe::handle(first), (void *)uintptr_t(FIXTURE_BASE));
    const uint8_t *base = (const uint8_t *)pe::handle(second);
    ASSERT_NE(base, (const uint8_t *)pe::handle(first));
    // Every absolute address in the second copy leads into the second copy.
    EXPECT_EQ((const uint8_t *)seen(second), base + SECTION + SEEN);
    EXPECT_EQ(seen(second)->module, uint32_t(uintptr_t(base)));
    EXPECT_EQ(seen(second)->entry_calls, 1u);
    EXPECT_EQ(seen(first)->entry_calls, 1u);
    const pe::TlsDirectory32 *tls = (const pe::TlsDirectory32 *)(base + SECTION + TLS_DIR);
    EXPECT_EQ(tls->AddressOfIndex, uint32_t(uintptr_t(base)) + SECTION + TLS_INDEX);
}

TEST_F(PeLoader, BindsImportsToTheStandInsAndOtherModules) {
    pe::Module *m = load_fixture({}, "C:\\Game\\fixture.dll");
    ASSERT_NE(m, nullptr) << pe::error();
    EXPECT_EQ(((uint32_t(*)())pe::find_export(m, "fixture_import"))(), uint32_t(getpid()));

    // DLL names compare without regard to case; a host module is an import source too.
    static int calls;
    struct Host {
        static int answer() { return ++calls, 42; }
    };
    pe::Module *host = pe::add_module("C:\\Game\\host.dll", {{"Answer", (const void *)&Host::answer}});
    loaded.push_back(host);
    pe::Module *user = load_fixture({"HOST.DLL", "Answer"}, "C:\\Game\\user.dll");
    ASSERT_NE(user, nullptr) << pe::error();
    EXPECT_EQ(((int (*)())pe::find_export(user, "fixture_import"))(), 42);
    EXPECT_EQ(calls, 1);
}

TEST_F(PeLoader, FindsExportsByName) {
    pe::Module *m = load_fixture({}, "C:\\Game\\fixture.dll");
    ASSERT_NE(m, nullptr) << pe::error();
    const uint8_t *base = (const uint8_t *)pe::handle(m);
    EXPECT_GT((const uint8_t *)pe::find_export(m, "fixture_seen"), base + SECTION + CODE);
    EXPECT_GT((const uint8_t *)pe::find_export(m, "fixture_import"), base + SECTION + CODE);
    EXPECT_EQ(pe::find_export(m, "fixture_Seen"), nullptr) << "export names are exact";
    EXPECT_EQ(pe::find_export(m, "missing"), nullptr);
}

TEST_F(PeLoader, RefusesADllAndSaysWhy) {
    struct Case {
        FixtureOptions options;
        const char *message;
    } cases[] = {
        {{"KERNEL32.dll", "NoSuchFunction"},
         "C:\\Game\\bad.dll: the procedure entry point NoSuchFunction could not be located in the dynamic link "
         "library KERNEL32.dll: Windows does not load this DLL"
         " (check the name's spelling where you declare or load it, or leave out a function newer Windows versions "
         "added)"},
        {{"KERNEL32.dll", "Beep"}, "C:\\Game\\bad.dll: unresolved import KERNEL32.dll!Beep"},
        {{"helper.dll", ""},
         "C:\\Game\\bad.dll: the procedure entry point  could not be located in the dynamic link library "
         "helper.dll: Windows does not load this DLL"
         " (check the name's spelling where you declare or load it, or leave out a function newer Windows versions "
         "added)"},
        {{"bad|\x01.dll", "Sleep"},
         "C:\\Game\\bad.dll: the import directory names the DLL \"bad|\\x01.dll\", which no file can be called: "
         "Windows does not load this DLL"},
        {{"nope.dll", "Sleep"}, "C:\\Game\\bad.dll: unresolved import nope.dll!Sleep"},
        {{"msvcrt.dll", "", 12}, "C:\\Game\\bad.dll: unresolved import msvcrt.dll!#12"},
        {{"KERNEL32.dll", "Sleep", 0, 0}, "C:\\Game\\bad.dll: the entry point refused DLL_PROCESS_ATTACH"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(load_fixture(c.options, "C:\\Game\\bad.dll"), nullptr) << c.message;
        EXPECT_EQ(pe::error(), c.message);
        EXPECT_EQ(pe::find_module("bad.dll"), nullptr) << "a refused DLL leaves no module behind";
    }
    std::vector<uint8_t> file = build_fixture({});
    file[0x40] = 'N';
    EXPECT_EQ(pe::load_image(file.data(), file.size(), "C:\\Game\\bad.dll"), nullptr);
    EXPECT_EQ(pe::error(), "C:\\Game\\bad.dll: not a 32-bit PE image");
}

pe::Notice unprovided;
jmp_buf unprovided_called;
void keep_unprovided(const pe::Notice &n) {
    unprovided = n;
    longjmp(unprovided_called, 1);
}

TEST_F(PeLoader, BindsMissingImportsToStubsThatReportTheirCall) {
    pe::bind_missing_imports(true);
    pe::set_notice_hook(keep_unprovided);
    struct Case {
        FixtureOptions options;
        const char *function;
    } cases[] = {
        {{"KERNEL32.dll", "Beep"}, "KERNEL32.dll!Beep"},               // Windows has it, no stand-in does
        {{"d3d9.dll", "Direct3DCreate9"}, "d3d9.dll!Direct3DCreate9"}, // a DLL nobody loaded
        {{"patch_helper.dll", "Helper"}, "patch_helper.dll!Helper"},   // not Windows' own: not checked
        {{"msvcrt.dll", "", 12}, "msvcrt.dll!#12"},
    };
    for (const Case &c : cases) {
        pe::Module *m = load_fixture(c.options, "C:\\Game\\patch.dll");
        ASSERT_NE(m, nullptr) << pe::error();
        unprovided = pe::Notice();
        auto call = (void (*)())pe::find_export(m, "fixture_import");
        if (!setjmp(unprovided_called))
            call();
        EXPECT_EQ(unprovided.kind, pe::Notice::UNPROVIDED_CALL) << c.function;
        EXPECT_EQ(unprovided.caller, "patch.dll");
        EXPECT_EQ(unprovided.function, c.function);
        pe::unload(m);
        loaded.pop_back();
    }
    pe::set_notice_hook(nullptr);
    pe::bind_missing_imports(false);
}

TEST_F(PeLoader, RefusesAnImportWindowsLacksEvenWhereStubsStandInForTheRest) {
    pe::bind_missing_imports(true);
    struct Case {
        FixtureOptions options;
        const char *function, *dll;
    } cases[] = {
        {{"KERNEL32.dll", "ZXeep"}, "ZXeep", "KERNEL32.dll"},
        {{"kernel32", "ZXeep"}, "ZXeep", "kernel32"},     // named as LoadLibrary reads it
        {{"USER32.dll", "sleep"}, "sleep", "USER32.dll"}, // names are exact
        {{"msvcrt.dll", ""}, "", "msvcrt.dll"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(load_fixture(c.options, "C:\\Game\\bad.dll"), nullptr) << c.dll << "!" << c.function;
        EXPECT_EQ(pe::error(), std::string("C:\\Game\\bad.dll: the procedure entry point ") + c.function +
                                   " could not be located in the dynamic link library " + c.dll +
                                   ": Windows does not load this DLL (check the name's spelling where you declare "
                                   "or load it, or leave out a function newer Windows versions added)");
    }
    EXPECT_NE(load_fixture({"KERNEL32.dll", "Beep"}, "C:\\Game\\good.dll"), nullptr) << pe::error();
    pe::bind_missing_imports(false);
}

// Imports by ordinal, as Windows' loader takes them: an ordinal the named
// DLL does not export stops the load ("The ordinal N could not be located in
// the dynamic link library", ERROR_INVALID_ORDINAL in Microsoft's
// documentation of the system error codes); a loaded DLL answers from its
// export table; Windows' own number their exports from 1, and KERNEL32.dll
// and msvcrt.dll have no more ordinals than named exports.  Names from the
// image are shown escaped.
TEST_F(PeLoader, RefusesAnOrdinalTheDllDoesNotExport) {
    pe::bind_missing_imports(true);
    ASSERT_NE(load_fixture({}, "C:\\Game\\helper.dll"), nullptr) << pe::error(); // exports ordinals 1 and 2
    struct Case {
        FixtureOptions options;
        bool loads;
    } cases[] = {
        {{"helper.dll", "", 2}, true},
        {{"helper.dll", "", 3}, false},
        {{"helper.dll", "", 0xffff}, false},
        {{"KERNEL32.dll", "", 9999}, false},
        {{"msvcrt.dll", "", 60000}, false},
        {{"KERNEL32.dll", "", 100}, true},   // some function, depending on the version: bound to a stub
        {{"comctl32.dll", "", 413}, true},   // exports by ordinal only that the import library does not list
        {{"patch_helper.dll", "", 7}, true}, // not loaded and not Windows' own: not checked
    };
    for (const Case &c : cases) {
        pe::Module *m = load_fixture(c.options, "C:\\Game\\patch.dll");
        EXPECT_EQ(m != nullptr, c.loads) << c.options.dll << " #" << c.options.ordinal << ": " << pe::error();
        if (!c.loads) {
            EXPECT_EQ(pe::error(), "C:\\Game\\patch.dll: the ordinal " + std::to_string(c.options.ordinal) +
                                       " could not be located in the dynamic link library " + c.options.dll +
                                       ": Windows does not load this DLL (import the function by its name)");
        } else {
            pe::unload(m);
            loaded.pop_back();
        }
    }
    // A name that is no text is shown escaped, in refusals and in the notice
    // of a call.
    pe::set_notice_hook(keep_unprovided);
    pe::Module *m = load_fixture({"patch\x7f.dll", "Help\x80"
                                                   "er"},
                                 "C:\\Game\\patch.dll");
    ASSERT_NE(m, nullptr) << pe::error();
    unprovided = pe::Notice();
    auto call = (void (*)())pe::find_export(m, "fixture_import");
    if (!setjmp(unprovided_called))
        call();
    EXPECT_EQ(unprovided.function, "patch\\x7f.dll!Help\\x80er");
    pe::set_notice_hook(nullptr);
    pe::bind_missing_imports(false);
    EXPECT_EQ(load_fixture({"nowhere\x80.dll", "F\x02"}, "C:\\Game\\patch2.dll"), nullptr);
    EXPECT_EQ(pe::error(), "C:\\Game\\patch2.dll: unresolved import nowhere\\x80.dll!F\\x02");
}

TEST(SystemExports, HoldEveryFunctionTheStandInsProvide) {
    // A stand-in under a name Windows lacks would let a DLL pass that Windows refuses.
    std::vector<std::string> provided = pe::provided_imports();
    ASSERT_FALSE(provided.empty());
    for (const std::string &import : provided) {
        size_t bang = import.find('!');
        const pe::SystemDll *dll = pe::system_dll(import.substr(0, bang).c_str());
        ASSERT_NE(dll, nullptr) << import;
        EXPECT_TRUE(pe::system_dll_exports(dll, import.c_str() + bang + 1)) << import;
    }
}

// ---- damaged images, each a small change to the fixture

pe::NtHeaders32 &nt_of(std::vector<uint8_t> &file) { return *(pe::NtHeaders32 *)&file[0x40]; }
pe::SectionHeader &section_of(std::vector<uint8_t> &file) {
    return *(pe::SectionHeader *)&file[0x40 + sizeof(pe::NtHeaders32)];
}
pe::BaseRelocationBlock &relocs_of(std::vector<uint8_t> &file) {
    return *(pe::BaseRelocationBlock *)&file[0x200 + RELOCS];
}
// Windows applies relocations to a DLL that asks to be moved even where its base is free.
void dynamic_base(std::vector<uint8_t> &file) { nt_of(file).OptionalHeader.DllCharacteristics |= 0x40; }

TEST_F(PeLoader, RefusesADamagedImageBeforeAnyOfItsCodeRuns) {
    struct Case {
        const char *reason;
        void (*damage)(std::vector<uint8_t> &);
    } cases[] = {
        {"the file header does not mark the file an executable image",
         [](std::vector<uint8_t> &f) { nt_of(f).FileHeader.Characteristics &= ~2; }},
        {"section alignment 4096 and file alignment 768 do not fit (powers of two, the file's no larger)",
         [](std::vector<uint8_t> &f) { nt_of(f).OptionalHeader.FileAlignment = 0x300; }},
        {"the image base is not a multiple of 64 KB",
         [](std::vector<uint8_t> &f) { nt_of(f).OptionalHeader.ImageBase += 0x1000; }},
        {"the sizes of the image and of its headers do not fit",
         [](std::vector<uint8_t> &f) { nt_of(f).OptionalHeader.SizeOfHeaders = 0x3000; }},
        {"the file ends inside its headers (truncated)", [](std::vector<uint8_t> &f) { f.resize(0x180); }},
        {"the file ends inside its section table (truncated)",
         [](std::vector<uint8_t> &f) { nt_of(f).FileHeader.NumberOfSections = 60; }},
        {"the section table runs past the headers",
         [](std::vector<uint8_t> &f) { nt_of(f).FileHeader.NumberOfSections = 20; }},
        {"section 1 (.text) is not where the one before it ends (8192, not 4096)",
         [](std::vector<uint8_t> &f) { section_of(f).VirtualAddress = 0x2000; }},
        {"section 1 (.text) runs past the image size",
         [](std::vector<uint8_t> &f) { section_of(f).VirtualSize = 0x1001; }},
        {"section 1 (.text) has its data past the end of the file (truncated)",
         [](std::vector<uint8_t> &f) { f.resize(f.size() - 1); }},
        {"the import directory lies outside the image",
         [](std::vector<uint8_t> &f) {
             nt_of(f).OptionalHeader.DataDirectory[pe::DIR_IMPORT].VirtualAddress = 0x1ff0;
         }},
        {"the import directory lies in the headers, outside every section",
         [](std::vector<uint8_t> &f) { nt_of(f).OptionalHeader.DataDirectory[pe::DIR_IMPORT].VirtualAddress = 0x40; }},
        {"the import table of KERNEL32.dll lies in the headers, outside every section",
         [](std::vector<uint8_t> &f) { *(uint32_t *)&f[0x200 + IMPORTS + 16] = 0x100; }}, // its address table
        {"relocation block at 5120 has a size out of range",
         [](std::vector<uint8_t> &f) { dynamic_base(f), relocs_of(f).SizeOfBlock = 4; }},
        {"relocation block at 5120 has an entry of unknown type 5",
         [](std::vector<uint8_t> &f) { dynamic_base(f), f[0x200 + RELOCS + 9] = 0x50; }},
        {"relocation block at 5120 fixes an address outside the image",
         [](std::vector<uint8_t> &f) { dynamic_base(f), relocs_of(f).VirtualAddress = 0x1ff0; }},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> file = build_fixture({});
        c.damage(file);
        EXPECT_EQ(pe::load_image(file.data(), file.size(), "C:\\Game\\bad.dll"), nullptr) << c.reason;
        EXPECT_EQ(pe::error(), std::string("C:\\Game\\bad.dll: ") + c.reason);
        EXPECT_EQ(pe::find_module("bad.dll"), nullptr) << "a refused DLL leaves no module behind";
    }
    // Relocation blocks matter only where Windows applies them.
    std::vector<uint8_t> file = build_fixture({});
    relocs_of(file).SizeOfBlock = 4;
    EXPECT_NE(load_fixture_bytes(file, "C:\\Game\\fixed.dll"), nullptr) << pe::error();
    // A descriptor without an address table ends the import directory, as on
    // Windows: its name and tables are not read.
    file = build_fixture({"bad|name.dll", "NoSuchFunction"});
    *(uint32_t *)&file[0x200 + IMPORTS + 16] = 0;
    EXPECT_NE(load_fixture_bytes(file, "C:\\Game\\ended.dll"), nullptr) << pe::error();
}

TEST_F(PeLoader, ReadsSectionDataFromThe512ByteBoundaryAsWindowsDoes) {
    std::vector<uint8_t> file = build_fixture({});
    section_of(file).PointerToRawData += 0x10;
    pe::Module *m = load_fixture_bytes(file, "C:\\Game\\fixture.dll");
    ASSERT_NE(m, nullptr) << pe::error();
    EXPECT_EQ(seen(m)->entry_calls, 1u);
    EXPECT_EQ(((uint32_t(*)())pe::find_export(m, "fixture_import"))(), uint32_t(getpid()));
}

// ---- the built DLLs

TEST_F(PeLoader, LoadsTheModuleWithItsExports) {
    pe::Module *m = load_file(QD_VRX_PATH);
    ASSERT_NE(m, nullptr) << pe::error();
    for (const char *name : {"QdOptions_Register", "QdOptions_RegisterGroup", "QdOptions_RegisterGroupEx", "Qd_Apply",
                             "qd_manifest_data", "qd_def_count", "qd_def_table"})
        EXPECT_NE(pe::find_export(m, name), nullptr) << name;
    EXPECT_EQ(pe::find_module("tarvel_options.vrx"), m);
}

TEST_F(PeLoader, LoadsTwoCopiesOfTheModuleThatKeepSeparateTables) {
    pe::Module *a = load_file(QD_VRX_PATH, "C:\\Game\\a\\tarvel_options.vrx");
    pe::Module *b = load_file(QD_VRX_PATH, "C:\\Game\\b\\tarvel_options.vrx");
    ASSERT_NE(a, nullptr) << pe::error();
    ASSERT_NE(b, nullptr) << pe::error();
    ASSERT_NE(pe::handle(a), pe::handle(b));
    static const QdOptionsField field = {"Volume", "", 0, nullptr, 0};
    static const QdOptionsPage page = {"sound", "Sound", "", 1, &field, get_nothing, set_nothing};
    auto reg_a = (QdOptionsRegisterFn)pe::find_export(a, "QdOptions_Register");
    auto reg_b = (QdOptionsRegisterFn)pe::find_export(b, "QdOptions_Register");
    EXPECT_EQ(reg_a(QD_OPTIONS_VERSION, &page), 1);
    EXPECT_EQ(reg_b(QD_OPTIONS_VERSION, &page), 1) << "the relocated copy has a table of its own";
    EXPECT_EQ(reg_a(QD_OPTIONS_VERSION, &page), 0) << "duplicate id";
}

} // namespace
