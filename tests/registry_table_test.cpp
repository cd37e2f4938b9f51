// The entry table: display order, unique ids across pages and groups, its
// MAX_ENTRIES slots, and what an entry holds.
#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include <vector>
#include "registry/ascii_compare.h"
#include "registry/registry.h"

using namespace tarvel;

namespace {

int QD_CDECL get_value(qd_int32, QdOptionsValue *) { return 0; }
qd_int32 QD_CDECL set_value(qd_int32, qd_int32, const char *) { return QD_SET_SAVED; }

int sign(int x) { return (x > 0) - (x < 0); }

struct Compared {
    const char *a, *b;
    int sign;
};

const Compared compared[] = {
    {"abc", "ABC", 0},    {"Tarvel_Options", "tARVEL_oPTIONS", 0},
    {"", "", 0},          {"a", "B", -1},
    {"b", "A", 1},        {"a", "ab", -1},
    {"_", "Z", -1}, // the underscore lies between the upper- and lower-case letters
    {"[", "a", -1}, // and so do [ \ ] ^ `
    {"`", "A", -1},       {"@", "a", -1},
    {"\xC9", "z", 1}, // bytes above 0x7F are not letters and compare unsigned
    {"\xC9", "\xE9", -1},
};

TEST(AsciiCompare, FoldsOnlyAsciiCapitalsAndComparesUnsigned) {
    for (const Compared &c : compared) {
        EXPECT_EQ(sign(ascii_compare(c.a, c.b)), c.sign) << '"' << c.a << "\" vs \"" << c.b << '"';
        EXPECT_EQ(sign(ascii_compare(c.b, c.a)), -c.sign) << '"' << c.b << "\" vs \"" << c.a << '"';
    }
}

// Registers pages and groups with the names and ids the tests choose; the
// records stay in the fixture for as long as the table points at them.
class EntryTable : public ::testing::Test {
protected:
    QdOptionsField field = {"f", "", 0, nullptr, 0};
    QdOptionsPage inner = {"inner", "Inner", "", 1, &field, get_value, set_value};
    QdOptionsPage pages[40];
    QdOptionsGroup groups[40];
    std::string names[40], ids[40];
    int used = 0;

    void SetUp() override { registry_reset(); }

    int add_page(const std::string &name, const std::string &id) {
        int n = used++;
        names[n] = name;
        ids[n] = id;
        pages[n] = QdOptionsPage{ids[n].c_str(), names[n].c_str(), "", 1, &field, get_value, set_value};
        return QdOptions_Register(1, &pages[n]);
    }
    int add_group(const std::string &name, const std::string &id) {
        int n = used++;
        names[n] = name;
        ids[n] = id;
        groups[n] = QdOptionsGroup{ids[n].c_str(), names[n].c_str(), "", 1, &inner, nullptr};
        return QdOptions_RegisterGroup(1, &groups[n]);
    }

    static std::vector<std::string> listed_ids() {
        std::vector<std::string> out;
        for (uint32_t i = 0; i < entry_count; i++)
            out.push_back(entries[i].id);
        return out;
    }
};

struct Ordered {
    const char *what;
    std::vector<std::pair<const char *, const char *>> added; // name, id, in registration order
    std::vector<std::string> listed;                          // ids in table order
};

const Ordered ordered[] = {
    {"letter case ignored", {{"b", "b"}, {"A", "A"}}, {"A", "b"}},
    {"underscore before capital Z", {{"Zed", "zed"}, {"_under", "under"}}, {"under", "zed"}},
    {"capitals sort among lower case", {{"abc", "1"}, {"ABD", "2"}, {"Abb", "3"}}, {"3", "1", "2"}},
    {"a prefix first", {{"ab", "long"}, {"A", "short"}}, {"short", "long"}},
    {"bytes above 0x7F after letters", {{"\xC9t\xE9", "e"}, {"zz", "z"}}, {"z", "e"}},
    {"equal names by id", {{"Same", "beta"}, {"Same", "ALPHA"}, {"Same", "Gamma"}}, {"ALPHA", "beta", "Gamma"}},
    {"names equal but for case, by id", {{"same", "b"}, {"SAME", "a"}, {"Same", "C"}}, {"a", "b", "C"}},
    {"inserted in the middle",
     {{"d", "d"}, {"b", "b"}, {"f", "f"}, {"a", "a"}, {"c", "c"}, {"e", "e"}},
     {"a", "b", "c", "d", "e", "f"}},
};

TEST_F(EntryTable, KeepsDisplayOrder) {
    for (const Ordered &c : ordered) {
        SCOPED_TRACE(c.what);
        registry_reset();
        used = 0;
        for (size_t i = 0; i < c.added.size(); i++) {
            // Pages and groups share one order.
            int ok =
                i % 2 ? add_group(c.added[i].first, c.added[i].second) : add_page(c.added[i].first, c.added[i].second);
            ASSERT_EQ(ok, 1) << c.added[i].second;
        }
        EXPECT_EQ(listed_ids(), c.listed);
    }
}

// Each slot moves whole: the name, the description and the record stay with
// their id when later registrations push it up.
TEST_F(EntryTable, SlotsMoveWhole) {
    for (const char *n : {"m", "c", "x", "a", "q"})
        ASSERT_EQ(add_page(n, std::string("id_") + n), 1);
    ASSERT_EQ(add_group("b", "id_b"), 1);
    ASSERT_EQ(entry_count, 6u);
    for (uint32_t i = 0; i < entry_count; i++) {
        const OptionsEntry &e = entries[i];
        ASSERT_NE(e.page != nullptr, e.group != nullptr);
        const char *rec_id = e.page ? e.page->id : e.group->id;
        const char *rec_name = e.page ? e.page->name : e.group->name;
        EXPECT_EQ(e.id, rec_id);
        EXPECT_EQ(e.name, rec_name);
        EXPECT_EQ(std::string("id_") + e.name, e.id);
    }
    EXPECT_EQ(listed_ids(), (std::vector<std::string>{"id_a", "id_b", "id_c", "id_m", "id_q", "id_x"}));
    for (uint32_t i = entry_count; i < MAX_ENTRIES; i++) {
        const OptionsEntry zero = {};
        EXPECT_EQ(memcmp(&entries[i], &zero, sizeof zero), 0) << "slot " << i;
    }
}

TEST_F(EntryTable, EntriesCopyTheProvidersPointers) {
    static const QdOptionsField f = {"f", "", 0, nullptr, 0};
    static const QdOptionsPage page = {"pg", "Page", "page text", 1, &f, get_value, set_value};
    static const QdOptionsGroup group = {"grp", "Group", "group text", 1, &page, nullptr};
    static const QdOptionsGroup group_ex = {"grp_ex", "Group Ex", "ex text", 1, &page, nullptr};
    static const QdOptionsGroup group_ex_null = {"grp_ex0", "Group Ex0", "", 1, &page, nullptr};
    static const QdOptionsSlider *const cells[1] = {nullptr};
    static const QdOptionsPageSliders table[1] = {cells};

    ASSERT_EQ(QdOptions_Register(1, &page), 1);
    ASSERT_EQ(QdOptions_RegisterGroup(1, &group), 1);
    ASSERT_EQ(QdOptions_RegisterGroupEx(1, &group_ex, table), 1);
    ASSERT_EQ(QdOptions_RegisterGroupEx(1, &group_ex_null, nullptr), 1);
    ASSERT_EQ(entry_count, 4u);

    const OptionsEntry want[] = {
        {group.id, group.name, group.description, nullptr, &group, nullptr},
        {group_ex.id, group_ex.name, group_ex.description, nullptr, &group_ex, table},
        {group_ex_null.id, group_ex_null.name, group_ex_null.description, nullptr, &group_ex_null, nullptr},
        {page.id, page.name, page.description, &page, nullptr, nullptr},
    };
    EXPECT_EQ(memcmp(entries, want, sizeof want), 0);
}

struct Duplicate {
    const char *what;
    bool first_group, second_group;
    const char *first_id, *second_id;
};

const Duplicate duplicates[] = {
    {"page after page", false, false, "speed", "speed"},
    {"page after page, other case", false, false, "speed", "SpEeD"},
    {"group after page", false, true, "Speed", "speed"},
    {"page after group", true, false, "speed", "SPEED"},
    {"group after group", true, true, "speed", "Speed"},
};

TEST_F(EntryTable, RefusesAnIdTakenByAnyEntry) {
    for (const Duplicate &c : duplicates) {
        SCOPED_TRACE(c.what);
        registry_reset();
        used = 0;
        ASSERT_EQ(c.first_group ? add_group("First", c.first_id) : add_page("First", c.first_id), 1);
        OptionsEntry before = entries[0];
        // Another name, so the duplicate would go into another slot.
        EXPECT_EQ(c.second_group ? add_group("Another", c.second_id) : add_page("Another", c.second_id), 0);
        EXPECT_EQ(entry_count, 1u);
        EXPECT_EQ(memcmp(&entries[0], &before, sizeof before), 0);
    }
}

// The new entry belongs in slot 0, but the walk still reaches the last slot,
// where its id is taken.
TEST_F(EntryTable, FindsADuplicateBehindTheInsertionPoint) {
    for (const char *n : {"b", "c", "d", "e"})
        ASSERT_EQ(add_page(n, std::string("id_") + n), 1);
    OptionsEntry before[MAX_ENTRIES];
    memcpy(before, entries, sizeof before);

    EXPECT_EQ(add_page("a", "ID_E"), 0);
    const OptionsEntry e = {"ID_E", "a", "", &pages[0], nullptr, nullptr};
    RejectInfo why;
    EXPECT_EQ(add_entry(e, &why), 0);
    EXPECT_EQ(why.code, Reject::DUPLICATE_ID);
    EXPECT_EQ(entry_count, 4u);
    EXPECT_EQ(memcmp(entries, before, sizeof before), 0);
}

// Page ids inside a group are only compared with each other.
TEST_F(EntryTable, PageIdsInsideAGroupAreNotEntryIds) {
    ASSERT_EQ(add_group("Group", "group"), 1); // its page is "inner"
    EXPECT_EQ(add_page("Inner page", "inner"), 1);
    EXPECT_EQ(add_group("Other group", "Inner_group"), 1);
    EXPECT_EQ(entry_count, 3u);
}

TEST_F(EntryTable, HoldsMaxEntries) {
    // Registered from the back, so that each insertion moves every slot.
    for (int i = MAX_ENTRIES - 1; i >= 1; i--) {
        char name[8];
        snprintf(name, sizeof name, "e%02d", i);
        ASSERT_EQ(i % 3 ? add_page(name, name) : add_group(name, name), 1) << name;
    }
    ASSERT_EQ(entry_count, MAX_ENTRIES - 1);
    EXPECT_EQ(add_page("e00", "e00"), 1); // the last slot
    ASSERT_EQ(entry_count, MAX_ENTRIES);
    for (uint32_t i = 0; i < MAX_ENTRIES; i++) {
        char name[8];
        snprintf(name, sizeof name, "e%02u", i);
        EXPECT_STREQ(entries[i].id, name);
    }

    OptionsEntry before[MAX_ENTRIES];
    memcpy(before, entries, sizeof before);
    EXPECT_EQ(add_page("e99", "e99"), 0); // valid, unique, but no room
    const QdOptionsPage *refused = &pages[used - 1];
    EXPECT_EQ(add_group("a", "a_group"), 0);
    RejectInfo why;
    EXPECT_EQ(register_page(1, refused, &why), 0);
    EXPECT_EQ(why.code, Reject::TABLE_FULL);
    // A full table is reported before a duplicate id is looked for.
    EXPECT_EQ(register_page(1, &pages[0], &why), 0);
    EXPECT_EQ(why.code, Reject::TABLE_FULL);
    EXPECT_EQ(entry_count, MAX_ENTRIES);
    EXPECT_EQ(memcmp(entries, before, sizeof before), 0);
}

} // namespace
