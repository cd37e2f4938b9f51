// Shared hooks (kinds 7 and 8): the preconditions, the search for a proxy
// module's registry, and the installation with a resume address when there
// is none.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>
#include "apply/apply.h"
#include "support/bytes.h"
#include "support/fake_loader.h"
#include "support/fake_platform.h"
#include "support/scratch.h"

using namespace tarvel;

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

extern "C" {
void qd_test_hook_entry(void);
extern QdSharedHook qd_test_hook_desc;
}

namespace {

const uint32_t OLD_RESUME = 0x5EED0000;
const uint32_t TARGET = 0x0ABC0000;
const char *const EXE = "C:\\Games\\Tarvel\\tarvel.exe";
const char *const PROXIES[] = {"ddraw.dll", "version.dll", "winmm.dll", "dinput.dll", "wsock32.dll"};

// The pattern text the module writes: lower-case pairs separated by spaces.
std::string pattern(const Bytes &bytes) {
    std::string text;
    char pair[4];
    for (uint8_t b : bytes) {
        snprintf(pair, sizeof pair, text.empty() ? "%02x" : " %02x", b);
        text += pair;
    }
    return text;
}

class Shared : public ScratchApply {
protected:
    void SetUp() override {
        ScratchApply::SetUp();
        fake_platform::reset();
        fake_platform::set_exe_path(EXE);
        hook = QdSharedHook{1, OLD_RESUME, 0, 0};
    }
    void TearDown() override { fake_platform::reset(); }

    // A definition over `bytes` placed at RVA 0x100.
    QdPatchDef over(uint32_t kind, const Bytes &bytes, uint32_t length = 0) {
        memcpy(image + 0x100, bytes.data(), bytes.size());
        text = pattern(bytes);
        return QdPatchDef{kind, 0x100,   length ? length : (uint32_t)bytes.size(), text.c_str(), TARGET, &hook,
                          0,    "hook.s"};
    }
    int run(const QdPatchDef &d) {
        def = d;
        return apply_defs(&ctx, &def, 1);
    }
    uint32_t site() const { return SCRATCH_BASE + 0x100; }
    Bytes at(uint32_t address, uint32_t n) {
        const uint8_t *p = (const uint8_t *)(uintptr_t)address;
        return Bytes(p, p + n);
    }
    void expect_nothing_done() {
        EXPECT_THAT(fake_loader::writes(), IsEmpty());
        EXPECT_THAT(fake_loader::lines(), IsEmpty());
        EXPECT_EQ(hook.resume, OLD_RESUME);
        EXPECT_THAT(fake_platform::calls_of("VirtualAlloc"), IsEmpty());
    }

    QdSharedHook hook;
    QdPatchDef def;
    std::string text;
};

const Bytes PROLOGUE = {0x55, 0x89, 0xE5, 0x83, 0xEC, 0x10};
const Bytes CALL = {0xE8, 0x34, 0x12, 0x00, 0x00};

TEST_F(Shared, FailedPreconditionsEndTheDefinitionBeforeAnyModuleIsSearched) {
    struct Case {
        const char *what;
        void (*spoil)(QdPatchDef &, QdSharedHook &);
    } cases[] = {
        {"target 0", [](QdPatchDef &d, QdSharedHook &) { d.target = 0; }},
        {"no pattern", [](QdPatchDef &d, QdSharedHook &) { d.expected = nullptr; }},
        {"no descriptor", [](QdPatchDef &d, QdSharedHook &) { d.payload = nullptr; }},
        {"version 2", [](QdPatchDef &, QdSharedHook &h) { h.version = 2; }},
        {"reserved 1", [](QdPatchDef &, QdSharedHook &h) { h.reserved = 1; }},
        {"length 4", [](QdPatchDef &d, QdSharedHook &) { d.length = 4; }},
        {"length 65", [](QdPatchDef &d, QdSharedHook &) { d.length = 65; }},
        {"wildcard pair", [](QdPatchDef &d, QdSharedHook &) { d.expected = "55 89 e5 83 ?? 10"; }},
        {"wildcard digit", [](QdPatchDef &d, QdSharedHook &) { d.expected = "55 89 e5 83 ec 1?"; }},
        {"wildcard past the length", [](QdPatchDef &d, QdSharedHook &) { d.expected = "55 89 e5 83 ec 10 ?"; }},
        {"call hook of length 6", [](QdPatchDef &d, QdSharedHook &) { d.kind = 7; }},
    };
    for (bool registry : {false, true}) {
        for (const Case &c : cases) {
            SetUp();
            if (registry)
                fake_platform::add_module("ddraw.dll");
            QdPatchDef d = over(8, PROLOGUE);
            c.spoil(d, hook);
            uint32_t version = hook.version, reserved = hook.reserved;
            EXPECT_EQ(run(d), 0) << c.what;
            EXPECT_THAT(fake_platform::calls(), IsEmpty()) << c.what;
            expect_nothing_done();
            EXPECT_EQ(hook.version, version);
            EXPECT_EQ(hook.reserved, reserved);
        }
    }
}

TEST_F(Shared, AnAcceptingRegistryTakesTheDefinitionItself) {
    fake_platform::add_module("ddraw.dll");
    QdPatchDef d = over(8, PROLOGUE);
    image[0x100] = 0x90; // the site is not even compared
    EXPECT_EQ(run(d), 1);
    EXPECT_THAT(fake_platform::calls(),
                ElementsAre("GetModuleFileNameA 260", "GetModuleHandleA C:\\Games\\Tarvel\\ddraw.dll",
                            "GetModuleHandleA ddraw.dll", "GetProcAddress ddraw.dll Qd_RegisterSharedHook",
                            "GetProcAddress ddraw.dll Qd_SharedHookABI", "Qd_SharedHookABI ddraw.dll",
                            "Qd_RegisterSharedHook ddraw.dll"));
    EXPECT_THAT(fake_platform::registered(), ElementsAre(&def));
    expect_nothing_done();
}

TEST_F(Shared, UnusableRegistriesArePassedOver) {
    using fake_platform::Exports;
    struct Case {
        std::vector<std::pair<const char *, Exports>> modules;
        const char *used;
    } cases[] = {
        {{{"ddraw.dll", Exports{true, true, 2, 1}}, {"winmm.dll", Exports{}}}, "winmm.dll"},
        {{{"ddraw.dll", Exports{false, true, 1, 1}},
          {"version.dll", Exports{true, false, 1, 1}},
          {"winmm.dll", Exports{true, true, 0, 1}},
          {"dinput.dll", Exports{true, true, -1, 1}},
          {"wsock32.dll", Exports{}}},
         "wsock32.dll"},
    };
    for (const Case &c : cases) {
        SetUp();
        for (const auto &m : c.modules)
            fake_platform::add_module(m.first, m.second);
        EXPECT_EQ(run(over(7, CALL)), 1) << c.used;
        EXPECT_THAT(fake_platform::calls_of("Qd_RegisterSharedHook "), ElementsAre(c.used));
        expect_nothing_done();
    }
}

TEST_F(Shared, TheFirstUsableRegistryRefusingEndsTheDefinition) {
    fake_platform::add_module("version.dll", fake_platform::Exports{true, true, 1, 0});
    fake_platform::add_module("winmm.dll");
    EXPECT_EQ(run(over(8, PROLOGUE)), 0);
    EXPECT_THAT(fake_loader::lines(), ElementsAre("shared hook hook.s: registry rejected registration"));
    EXPECT_THAT(
        fake_platform::calls_of("GetModuleHandleA "),
        ElementsAre("C:\\Games\\Tarvel\\ddraw.dll", "ddraw.dll", "C:\\Games\\Tarvel\\version.dll", "version.dll"));
    EXPECT_THAT(fake_loader::writes(), IsEmpty());
    EXPECT_EQ(hook.resume, OLD_RESUME);

    SetUp();
    fake_platform::add_module("ddraw.dll", fake_platform::Exports{true, true, 1, 0});
    QdPatchDef d = over(7, CALL);
    d.name = nullptr;
    EXPECT_EQ(run(d), 0);
    EXPECT_THAT(fake_loader::lines(), ElementsAre("shared hook ?: registry rejected registration"));
}

// Which names GetModuleHandleA is asked for, with no module loaded, for
// executable paths of every shape.
TEST_F(Shared, ProxyModulesAreSoughtBesideTheExecutableThenByBareName) {
    std::string dir250 = "C:\\" + std::string(246, 'd') + "\\"; // directory part of 250 characters
    struct Case {
        const char *what;
        std::string exe;
        bool has_exe;
        std::vector<std::string> asked;
    } cases[] = {
        {"backslashes", EXE, true, {}},
        {"slashes", "/opt/games/tarvel.exe", true, {}},
        {"mixed", "C:\\Games/Tarvel\\bin/tarvel.exe", true, {}},
        {"no separator", "tarvel.exe", true, {}},
        {"no path", "", false, {}},
        {"259 characters", "C:\\" + std::string(256, 'e'), true, {}},
        {"260 characters", "C:\\" + std::string(257, 'e'), true, {}},
        {"full paths of 259 characters fit", dir250 + "t.exe", true, {}},
    };
    auto both = [](const std::string &dir) {
        std::vector<std::string> v;
        for (const char *n : PROXIES) {
            v.push_back(dir + n);
            v.push_back(n);
        }
        return v;
    };
    std::vector<std::string> bare(PROXIES, PROXIES + 5);
    cases[0].asked = both("C:\\Games\\Tarvel\\");
    cases[1].asked = both("/opt/games/");
    cases[2].asked = both("C:\\Games/Tarvel\\bin/");
    cases[3].asked = bare;
    cases[4].asked = bare;
    cases[5].asked = both("C:\\");
    cases[6].asked = bare;
    // ddraw.dll and winmm.dll give 259 characters, the other three 260 or 261.
    cases[7].asked = {dir250 + "ddraw.dll", "ddraw.dll",  "version.dll", dir250 + "winmm.dll",
                      "winmm.dll",          "dinput.dll", "wsock32.dll"};
    for (const Case &c : cases) {
        SetUp();
        if (c.has_exe)
            fake_platform::set_exe_path(c.exe);
        else
            fake_platform::reset();
        EXPECT_EQ(run(over(7, CALL)), 1) << c.what; // installed by the module in the end
        EXPECT_THAT(fake_platform::calls_of("GetModuleHandleA "), ElementsAreArray(c.asked)) << c.what;
        EXPECT_THAT(fake_platform::calls_of("GetModuleFileNameA "),
                    ElementsAreArray(std::vector<std::string>(5, "260")));
    }
}

TEST_F(Shared, AModuleFoundByItsFullPathIsNotAskedForByName) {
    fake_platform::set_exe_path("D:/tarvel/tarvel.exe");
    fake_platform::add_module("D:/tarvel/version.dll");
    EXPECT_EQ(run(over(8, PROLOGUE)), 1);
    EXPECT_THAT(fake_platform::calls_of("GetModuleHandleA "),
                ElementsAre("D:/tarvel/ddraw.dll", "ddraw.dll", "D:/tarvel/version.dll"));
    EXPECT_THAT(fake_platform::calls_of("Qd_RegisterSharedHook "), ElementsAre("D:/tarvel/version.dll"));
}

TEST_F(Shared, CallHookResumesAtTheReplacedCallsDestination) {
    for (uint32_t rel : {0x1234u, 0xFFFFF000u}) {
        SetUp();
        uint32_t resume_at_write = 0;
        fake_loader::on_write([&] { resume_at_write = hook.resume; });
        EXPECT_EQ(run(over(7, concat({0xE8}, le(rel)))), 1);
        uint32_t destination = site() + 5 + rel;
        EXPECT_EQ(hook.resume, destination);
        EXPECT_EQ(resume_at_write, destination); // in place before the patch
        ASSERT_EQ(fake_loader::writes().size(), 1u);
        EXPECT_EQ(fake_loader::writes()[0].rva, 0x100u);
        EXPECT_STREQ(fake_loader::writes()[0].name, "hook.s");
        EXPECT_EQ(fake_loader::writes()[0].bytes, concat({0xE8}, le(TARGET - (site() + 5))));
        EXPECT_THAT(fake_platform::calls_of("VirtualAlloc"), IsEmpty());
        EXPECT_THAT(fake_loader::lines(), IsEmpty());
    }
}

TEST_F(Shared, WithoutARegistryTheSiteMustHoldTheExpectedInstructions) {
    QdPatchDef d = over(7, CALL);
    image[0x104] = 0x01;
    EXPECT_EQ(run(d), 0);
    d.name = nullptr;
    EXPECT_EQ(run(d), 0);
    EXPECT_THAT(fake_loader::lines(), ElementsAre("shared hook hook.s: registry unavailable and original bytes changed",
                                                  "shared hook ?: registry unavailable and original bytes changed"));
    EXPECT_THAT(fake_loader::writes(), IsEmpty());
    EXPECT_EQ(hook.resume, OLD_RESUME);

    // A call hook over anything but a relative call: no line.
    fake_loader::reset();
    EXPECT_EQ(run(over(7, {0xE9, 0x34, 0x12, 0x00, 0x00})), 0);
    expect_nothing_done();
}

TEST_F(Shared, JumpHookRelocatesOnlyWholePrologueInstructions) {
    struct Case {
        Bytes site;
        uint32_t length;
        bool accepted;
    } cases[] = {
        {PROLOGUE, 6, true},
        {PROLOGUE, 5, false}, // the sub would end behind the fifth byte
        {{0x55, 0x8B, 0xEC, 0x90, 0x90}, 5, false},
        {{0x81, 0xEC, 0x00, 0x01, 0x00, 0x00}, 6, true},
        {{0x81, 0xEC, 0x00, 0x01, 0x00, 0x00}, 5, false},
        {{0x50, 0x51, 0x52, 0x53, 0x56, 0x57}, 6, true},
        {{0x55, 0x89, 0xE5, 0x81, 0xEC, 0x00, 0x10, 0x00, 0x00}, 9, true},
        {{0x55, 0x89, 0xE5, 0x58, 0x90}, 5, false},
        {{0x53, 0x56, 0x57, 0x55, 0x89}, 5, false},
        {{0x83, 0xEC, 0x10, 0x89, 0xE4}, 5, false},
        {{0x83, 0xED, 0x10, 0x90, 0x90}, 5, false},
    };
    for (const Case &c : cases) {
        SetUp();
        EXPECT_EQ(run(over(8, c.site, c.length)), c.accepted) << pattern(c.site) << " / " << c.length;
        EXPECT_THAT(fake_loader::lines(), IsEmpty());
        if (!c.accepted) {
            expect_nothing_done();
            continue;
        }
        ASSERT_EQ(fake_platform::blocks().size(), 1u);
        const fake_platform::Block &b = fake_platform::blocks()[0];
        uint32_t block = (uint32_t)(uintptr_t)b.address;
        EXPECT_EQ(b.size, c.length + 5);
        EXPECT_EQ(at(block, c.length + 5), concat(Bytes(c.site.begin(), c.site.begin() + c.length),
                                                  concat({0xE9}, le(site() + c.length - (block + c.length + 5)))));
        EXPECT_EQ(hook.resume, block);
        Bytes patch = concat({0xE9}, le(TARGET - (site() + 5)));
        patch.resize(c.length, 0x90);
        ASSERT_EQ(fake_loader::writes().size(), 1u);
        EXPECT_EQ(fake_loader::writes()[0].bytes, patch);
    }
}

// f(x) = 2x + 3 with a frame; the hook runs f through the trampoline and
// adds 1000, so 1013 for f(5) shows the relocated prologue built f's frame and
// the jump back landed behind the patch.
TEST_F(Shared, JumpHookTrampolineRunsTheFunctionForReal) {
    Bytes f = {0x55, 0x89, 0xE5, 0x83, 0xEC, 0x10, // push ebp; mov ebp,esp; sub esp,16
               0x8B, 0x45, 0x08,                   // mov eax,[ebp+8]
               0x89, 0x45, 0xFC,                   // mov [ebp-4],eax
               0x8B, 0x45, 0xFC,                   // mov eax,[ebp-4]
               0x01, 0xC0,                         // add eax,eax
               0x83, 0xC0, 0x03,                   // add eax,3
               0xC9, 0xC3};                        // leave; ret
    QdPatchDef d = over(8, f, 6);
    d.target = (uint32_t)(uintptr_t)qd_test_hook_entry;
    d.payload = &qd_test_hook_desc;
    qd_test_hook_desc.resume = 0;
    int (*fn)(int) = (int (*)(int))(image + 0x100);
    EXPECT_EQ(fn(5), 13);
    ASSERT_EQ(run(d), 1);
    EXPECT_EQ(image[0x100], 0xE9);
    EXPECT_EQ(fn(5), 1013);
    EXPECT_EQ(fn(-2), 999);
}

TEST_F(Shared, AFailedAllocationEndsTheJumpHookSilently) {
    fake_platform::fail_alloc();
    EXPECT_EQ(run(over(8, PROLOGUE)), 0);
    EXPECT_THAT(fake_platform::calls_of("VirtualAlloc "), ElementsAre("11"));
    EXPECT_THAT(fake_loader::writes(), IsEmpty());
    EXPECT_THAT(fake_loader::lines(), IsEmpty());
    EXPECT_EQ(hook.resume, OLD_RESUME);
}

TEST_F(Shared, AFailedWriteRestoresResumeAndReleasesTheBlock) {
    uint32_t resume_at_write = 0;
    fake_loader::on_write([&] { resume_at_write = hook.resume; });
    fake_loader::fail_write(0);
    EXPECT_EQ(run(over(8, PROLOGUE)), 0);
    ASSERT_EQ(fake_platform::blocks().size(), 1u);
    EXPECT_EQ(resume_at_write, (uint32_t)(uintptr_t)fake_platform::blocks()[0].address);
    EXPECT_TRUE(fake_platform::blocks()[0].freed);
    EXPECT_EQ(hook.resume, OLD_RESUME);
    EXPECT_THAT(fake_loader::lines(), IsEmpty());
    EXPECT_EQ(image[0x100], 0x55);

    SetUp();
    fake_loader::fail_write(0);
    EXPECT_EQ(run(over(7, CALL)), 0);
    EXPECT_EQ(hook.resume, OLD_RESUME);
    EXPECT_THAT(fake_platform::calls_of("VirtualFree"), IsEmpty());
}

// Through the driver: a shared hook's failure stops the table like any other.
TEST_F(Shared, DriverStopsAtAFailedSharedHook) {
    QdPatchDef defs[3] = {QdPatchDef{2, 0x300, 5, nullptr, SCRATCH_BASE, nullptr, 0, "before"}, over(8, PROLOGUE),
                          QdPatchDef{2, 0x400, 5, nullptr, SCRATCH_BASE, nullptr, 0, "after"}};
    defs[1].length = 5;
    EXPECT_EQ(apply_defs(&ctx, defs, 3), 0);
    ASSERT_EQ(fake_loader::writes().size(), 1u);
    EXPECT_STREQ(fake_loader::writes()[0].name, "before");
}

} // namespace
