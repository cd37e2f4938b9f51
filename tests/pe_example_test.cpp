// The example provider, loaded with the module as a patch loader would load
// them: it finds the module by name, registers its group, and answers `set`
// with each status it documents.
#include <gtest/gtest.h>
#include <string.h>
#include <set>
#include <string>
#include "loader/loader.h"
#include "loader/pe_format.h"
#include "qd_options.h"

namespace {

typedef int (*RegisterFn)(void);

class ExampleProvider : public testing::Test {
protected:
    std::vector<pe::Module *> loaded;
    pe::Module *load(const char *file) {
        pe::Module *m = pe::load(file);
        EXPECT_NE(m, nullptr) << pe::error();
        if (m)
            loaded.push_back(m);
        return m;
    }
    void TearDown() override {
        for (auto it = loaded.rbegin(); it != loaded.rend(); ++it)
            pe::unload(*it);
    }
    int register_example(pe::Module *example) {
        return ((RegisterFn)pe::find_export(example, "ExampleProvider_Register"))();
    }
};

// The names of the DLLs a loaded image imports from.
std::set<std::string> imported_dlls(pe::Module *m) {
    const uint8_t *base = (const uint8_t *)pe::handle(m);
    const pe::NtHeaders32 *nt = (const pe::NtHeaders32 *)(base + ((const pe::DosHeader *)base)->e_lfanew);
    std::set<std::string> names;
    const pe::ImportDescriptor *d =
        (const pe::ImportDescriptor *)(base + nt->OptionalHeader.DataDirectory[pe::DIR_IMPORT].VirtualAddress);
    for (; d->Name; ++d)
        names.insert((const char *)base + d->Name);
    return names;
}

TEST_F(ExampleProvider, RegistersWithTheModuleOnceItIsLoaded) {
    pe::Module *example = load(QD_EXAMPLE_PATH);
    ASSERT_NE(example, nullptr);
    EXPECT_EQ(register_example(example), 0) << "tarvel_options.vrx is not loaded yet";
    ASSERT_NE(load(QD_VRX_PATH), nullptr);
    EXPECT_EQ(register_example(example), 1);
    EXPECT_EQ(register_example(example), 0) << "the module refuses the same id twice";
}

TEST_F(ExampleProvider, BothDllsImportOnlyKernel32AndMsvcrt) {
    const std::set<std::string> allowed = {"KERNEL32.dll", "msvcrt.dll"};
    for (const char *file : {QD_EXAMPLE_PATH, QD_VRX_PATH}) {
        pe::Module *m = load(file);
        ASSERT_NE(m, nullptr);
        for (const std::string &dll : imported_dlls(m))
            EXPECT_EQ(allowed.count(dll), 1u) << file << ": " << dll;
    }
}

// A stand-in of the module that keeps what the provider hands in.
const QdOptionsGroup *captured;
QdOptionsSliderTable captured_sliders;
int captured_register(qd_int32 version, const QdOptionsGroup *group, QdOptionsSliderTable sliders) {
    captured = group;
    captured_sliders = sliders;
    return version == QD_OPTIONS_VERSION;
}

TEST_F(ExampleProvider, SetAnswersEachStatus) {
    loaded.push_back(pe::add_module("C:\\Game\\tarvel_options.vrx",
                                    {{"QdOptions_RegisterGroupEx", (const void *)&captured_register}}));
    pe::Module *example = load(QD_EXAMPLE_PATH);
    ASSERT_NE(example, nullptr);
    ASSERT_EQ(register_example(example), 1);
    ASSERT_NE(captured, nullptr);
    ASSERT_EQ(captured->page_count, 4u);
    EXPECT_GT(captured->pages[3].field_count, 7u) << "a page shown six fields at a time";
    EXPECT_NE(captured_sliders[1][1], nullptr) << "zoom has a scale of its own";

    // Steps in order: each `set`, its status, then what `get` reports.
    struct Step {
        uint32_t page, field;
        qd_int32 choice;
        const char *text;
        qd_int32 status;
        qd_int32 got_choice;
        const char *got_text, *got_note;
    } steps[] = {
        {0, 0, 2, nullptr, QD_SET_SAVED, 2, "", nullptr},
        {0, 1, 0, nullptr, QD_SET_SAVED_RESTART, 0, "", nullptr},
        {0, 2, 0, "Admiral", QD_SET_SAVED, 0, "Admiral", nullptr},
        {0, 2, 0, "", QD_SET_INVALID, 0, "Admiral", nullptr},
        {0, 2, 0, "Grand Commodore", QD_SET_SAVED, 0, "Grand Commodore", nullptr},
        {0, 2, 0, "Grand Commodores", QD_SET_INVALID, 0, "Grand Commodore", nullptr},
        {0, 2, 0, nullptr, QD_SET_SAVED, 0, "Captain", "fallback"},
        {1, 0, 0, "1.5", QD_SET_SAVED, 0, "1.5", nullptr},
        {1, 0, 0, "2.1", QD_SET_INVALID, 0, "1.5", nullptr},
        {1, 0, 0, "1x", QD_SET_INVALID, 0, "1.5", nullptr},
        {1, 1, 0, "12", QD_SET_SAVED, 0, "12", nullptr},
        {1, 1, 0, nullptr, QD_SET_SAVED, 0, "1", nullptr},
        {2, 0, 2, nullptr, 2, 0, "", nullptr}, // the simulated write failure
        {2, 0, 1, nullptr, QD_SET_SAVED, 1, "", nullptr},
        {3, 8, 4, nullptr, QD_SET_SAVED, 4, "", nullptr},
    };
    for (const Step &s : steps) {
        const QdOptionsPage &page = captured->pages[s.page];
        SCOPED_TRACE(std::string(page.id) + " " + page.fields[s.field].name + " " + (s.text ? s.text : "(null)"));
        EXPECT_EQ(page.set(s.field, s.choice, s.text), s.status);
        QdOptionsValue v;
        memset(&v, 0, sizeof v);
        page.get(s.field, &v);
        EXPECT_EQ(v.choice, s.got_choice);
        EXPECT_STREQ(v.text, s.got_text);
        EXPECT_STREQ(v.note, s.got_note);
    }
}

} // namespace
