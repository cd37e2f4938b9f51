// Validation of provider descriptions: each rule, in its order, through the
// exports and with the reason the registry gives.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include "registry/registry.h"
#include "registry/validate_rules.h"

using namespace tarvel;

namespace {

// Feeds broken and just-valid page and group descriptions to the registry and checks the result,
// the reason with its position, and that a refusal leaves the entry table as it was. The case
// tables hold small edits; a test applies one to a fresh valid description and picks the route
// with a Via value. For a refused case the export, the internal call and the collecting walk must
// agree on the first broken rule. The entries and their count are global, so the tests that
// register start from a reset, while the others only run rules or read reason texts.
int QD_CDECL get_value(qd_int32, QdOptionsValue *) { return 0; }
// Gives the page records a non-null setter; a page that lacks either callback is refused with
// PAGE_CALLBACKS.
qd_int32 QD_CDECL set_value(qd_int32, qd_int32, const char *) { return QD_SET_SAVED; }

// An address that faults when read: a check that reads what it has not yet
// validated crashes the test instead of passing by luck.
template <typename T> T *unreadable() { return reinterpret_cast<T *>(1); }

// Comparisons with NaN are false, so a NaN maximum is expected to fail as "not above the previous
// one", not as "not finite".
const double NaN = nan("");
// Positive infinity is above every finite maximum and so passes the order rule; the "maximum +inf"
// case therefore expects BAND_NOT_FINITE, while -inf already fails on order.
const double INF = HUGE_VAL;

// One beyond each limit: what the fixture has room for.
enum : uint32_t {
    // The extra page is itself valid, so a group with MAX_GROUP_PAGES + 1 pages can be refused for
    // nothing but its count.
    PAGES = MAX_GROUP_PAGES + 1,
    // Sized by the extended bound, the larger of the two: an extended group accepts
    // MAX_PAGE_FIELDS + 1 fields, which a plain group refuses.
    FIELDS = MAX_PAGE_FIELDS_EX + 1,
    OPTIONS = MAX_FIELD_OPTIONS + 1,
    BANDS = MAX_SLIDER_BANDS + 1,
};

// A valid group of two pages, and room to grow it to the limits and beyond.
// Page 0: a choice field and a text field.  Page 1: a text field and a slider
// field that uses the group's default slider.
struct Desc {
    const char *labels[OPTIONS];
    // Eight bytes hold "page", up to three digits and the terminator. A longer number would be cut
    // short and could make two ids equal.
    char page_ids[PAGES][8];
    QdOptionsBand bands[BANDS];
    QdOptionsSlider slider; // the group's default_slider
    // Separate storage from bands, so that an edit to the own slider leaves the default slider
    // valid, and the other way round.
    QdOptionsBand own_bands[BANDS];
    QdOptionsSlider own; // for a per-field cell
    QdOptionsField fields[PAGES][FIELDS];
    QdOptionsPage pages[PAGES];
    QdOptionsGroup group;
    const QdOptionsSlider *cells[PAGES][FIELDS];
    // table[p][f] is the slider cell of field f on page p. A null row or a null cell leaves the
    // field to the group's default slider.
    QdOptionsPageSliders table[PAGES];

    // The members point at each other, so a Desc must stay where it was built: a plain copy would
    // still point into the original. Counts start at 2, but the arrays are filled to their full
    // size, so a case can raise a count without filling in anything else.
    Desc() {
        memset(fields, 0, sizeof fields);
        memset(cells, 0, sizeof cells);
        // Labels are filled one past the limit, though the choice field starts with two of them.
        for (uint32_t k = 0; k < OPTIONS; k++)
            labels[k] = "label";
        // The maxima are 10, 20, 30 and so on, each above the one before and the first above the
        // minimum of 0. Any band count from 1 to the limit is thus valid without further edits.
        for (uint32_t b = 0; b < BANDS; b++)
            own_bands[b] = bands[b] = QdOptionsBand{10.0 * (b + 1), 10, 0};
        slider = QdOptionsSlider{0.0, 2, bands};
        own = QdOptionsSlider{0.0, 2, own_bands};
        for (uint32_t p = 0; p < PAGES; p++) {
            snprintf(page_ids[p], sizeof page_ids[p], "page%u", p);
            // A text field has no options and may carry the fallback flag. A choice field may not,
            // which is why field 0 of page 0 gets flags 0 below.
            for (uint32_t f = 0; f < FIELDS; f++)
                fields[p][f] = QdOptionsField{"text", "", 0, nullptr, QD_FIELD_FALLBACK};
            pages[p] = QdOptionsPage{page_ids[p], "Page", "About it", 2, fields[p], get_value, set_value};
            table[p] = cells[p];
        }
        fields[0][0] = QdOptionsField{"choice", "pick one", 2, labels, 0};
        // The slider field sits on page 1 because page 0 is also registered alone, and a slider
        // field on a page of its own is refused.
        fields[1][1] = QdOptionsField{"slider", "drag it", 0, nullptr, QD_FIELD_SLIDER};
        group = QdOptionsGroup{"group", "Group", "Grouped settings", 2, pages, &slider};
    }
};

// PAGE takes page 0 without its group. GROUP and GROUP_EX take the same group but differ in the
// per-field table and in the field bound.
enum Via { PAGE, GROUP, GROUP_EX };
const char *via_name(Via v) { return v == PAGE ? "Register" : v == GROUP ? "RegisterGroup" : "RegisterGroupEx"; }

// Edits for a PAGE case must touch page 0 or its fields, since the other pages are not passed. The
// exports return only 1 or 0, so the reason has to come from call_internal.
int call_export(Via via, Desc &d) {
    switch (via) {
    case PAGE: return QdOptions_Register(1, &d.pages[0]);
    case GROUP: return QdOptions_RegisterGroup(1, &d.group);
    default: return QdOptions_RegisterGroupEx(1, &d.group, d.table);
    }
}

// The walk that lists every broken rule, over the same description.
rules::AllRejects walk_all(Via via, Desc &d) {
    rules::AllRejects all;
    switch (via) {
    case PAGE: rules::own_page_rules(1, &d.pages[0], all); break;
    // The plain group route has no per-field table and the smaller field bound; call_internal
    // passes the same pair. If the two differed, the walk and the registration would be judged by
    // different rules.
    case GROUP: rules::group_rules(1, &d.group, nullptr, MAX_PAGE_FIELDS, all); break;
    default: rules::group_rules(1, &d.group, d.table, MAX_PAGE_FIELDS_EX, all); break;
    }
    return all;
}

// Takes the same three routes as call_export, but through the functions that also fill in the
// reason and the position.
int call_internal(Via via, Desc &d, RejectInfo *why) {
    switch (via) {
    case PAGE: return register_page(1, &d.pages[0], why);
    case GROUP: return register_group(1, &d.group, nullptr, MAX_PAGE_FIELDS, why);
    default: return register_group(1, &d.group, d.table, MAX_PAGE_FIELDS_EX, why);
    }
}

// A snapshot of every slot, used or not, together with the count, so a stray write behind the last
// entry shows as well.
struct Table {
    OptionsEntry e[MAX_ENTRIES];
    uint32_t n;
};
Table table_now() {
    Table t;
    memcpy(t.e, entries, sizeof t.e);
    t.n = entry_count;
    return t;
}
// Compares bytes, hence the pointers in the slots and not the strings or records they point at.
// Two snapshots are equal only if the same records sit in the same slots.
bool operator==(const Table &a, const Table &b) { return a.n == b.n && memcmp(a.e, b.e, sizeof a.e) == 0; }

// These records have static storage because the table keeps pointers to them after SetUp returns.
const QdOptionsField plain_field = {"f", "", 0, nullptr, 0};
const QdOptionsPage other_page = {"other", "Other", "", 1, &plain_field, get_value, set_value};
// The ids "other" and "another" differ from "page0" and "group" in Desc, so no case is refused
// merely because its id is taken.
const QdOptionsGroup other_group = {"another", "Another", "", 1, &other_page, nullptr};

// Every test starts with two entries in the table, so a refusal that
// touched it would show.
class Validation : public ::testing::Test {
protected:
    void SetUp() override {
        // The table outlives a single test, so entries of the test before must go first; otherwise
        // the ids registered here would be duplicates.
        registry_reset();
        ASSERT_EQ(QdOptions_Register(1, &other_page), 1);
        ASSERT_EQ(QdOptions_RegisterGroup(1, &other_group), 1);
    }
};

struct Refused {
    const char *what;
    Via via;
    // A plain function pointer, so the lambdas in the case tables cannot capture anything and must
    // reach what they change through the Desc.
    void (*edit)(Desc &);
    Reject code;
    // -1 stands for "does not apply". What index counts depends on the code: a band, a choice
    // label, or for DUPLICATE_PAGE_ID the earlier page with that id. When page 2 repeats the id of
    // page 1, page is 2 and index is 1.
    int32_t page, field, index;
};

// A case with "before" in its name breaks two rules and pins which one is met first, so reordering
// the checks fails here. For maxima 1, 2, 2 over a minimum of 0, band 0 passes with 1 > 0 and band
// 1 with 2 > 1, but band 2 fails because 2 is not above 2, giving index 2. Zero steps in band 0
// are reported before band 1's maximum of 5, which is below band 0's 10: a band is finished before
// the next is looked at.
const Refused refused[] = {
    // The group's default slider: reported with no page and no field.
    {"minimum NaN", GROUP, [](Desc &d) { d.slider.minimum = NaN; }, Reject::SLIDER_MINIMUM_NOT_FINITE, -1, -1, -1},
    {"minimum +inf", GROUP, [](Desc &d) { d.slider.minimum = INF; }, Reject::SLIDER_MINIMUM_NOT_FINITE, -1, -1, -1},
    {"minimum -inf", GROUP, [](Desc &d) { d.slider.minimum = -INF; }, Reject::SLIDER_MINIMUM_NOT_FINITE, -1, -1, -1},
    {"minimum NaN before null bands", GROUP, [](Desc &d) { d.slider.minimum = NaN; d.slider.bands = nullptr; },
     Reject::SLIDER_MINIMUM_NOT_FINITE, -1, -1, -1},
    {"null bands", GROUP, [](Desc &d) { d.slider.bands = nullptr; }, Reject::SLIDER_NO_BANDS, -1, -1, -1},
    {"null bands before band count 0", GROUP, [](Desc &d) { d.slider.bands = nullptr; d.slider.band_count = 0; },
     Reject::SLIDER_NO_BANDS, -1, -1, -1},
    {"0 bands", GROUP, [](Desc &d) { d.slider.band_count = 0; }, Reject::SLIDER_BAND_COUNT, -1, -1, -1},
    {"a band too many, not read", GROUP,
     [](Desc &d) { d.slider.band_count = MAX_SLIDER_BANDS + 1; d.slider.bands = unreadable<QdOptionsBand>(); },
     Reject::SLIDER_BAND_COUNT, -1, -1, -1},
    {"first maximum equals minimum", GROUP, [](Desc &d) { d.bands[0].maximum = 0.0; },
     Reject::BAND_NOT_ABOVE_PREVIOUS, -1, -1, 0},
    {"maxima 1, 2, 2", GROUP,
     [](Desc &d) { d.slider.band_count = 3; d.bands[0].maximum = 1; d.bands[1].maximum = 2; d.bands[2].maximum = 2; },
     Reject::BAND_NOT_ABOVE_PREVIOUS, -1, -1, 2},
    {"maximum NaN", GROUP, [](Desc &d) { d.bands[1].maximum = NaN; }, Reject::BAND_NOT_ABOVE_PREVIOUS, -1, -1, 1},
    {"maximum +inf", GROUP, [](Desc &d) { d.bands[1].maximum = INF; }, Reject::BAND_NOT_FINITE, -1, -1, 1},
    {"maximum -inf", GROUP, [](Desc &d) { d.bands[0].maximum = -INF; }, Reject::BAND_NOT_ABOVE_PREVIOUS, -1, -1, 0},
    {"steps 0", GROUP, [](Desc &d) { d.bands[1].steps = 0; }, Reject::BAND_STEPS, -1, -1, 1},
    {"a step too many", GROUP, [](Desc &d) { d.bands[0].steps = MAX_BAND_STEPS + 1; }, Reject::BAND_STEPS, -1, -1, 0},
    {"steps of band 0 before order of band 1", GROUP, [](Desc &d) { d.bands[0].steps = 0; d.bands[1].maximum = 5; },
     Reject::BAND_STEPS, -1, -1, 0},
    {"invalid default slider no field uses", GROUP,
     [](Desc &d) { d.fields[1][1].flags = 0; d.bands[0].steps = 0; }, Reject::BAND_STEPS, -1, -1, 0},
    {"invalid default slider before any page", GROUP,
     [](Desc &d) { d.slider.band_count = 0; d.pages[0].id = nullptr; }, Reject::SLIDER_BAND_COUNT, -1, -1, -1},

    // A per-field slider: reported with its page and field.
    {"own slider minimum NaN", GROUP_EX, [](Desc &d) { d.cells[1][1] = &d.own; d.own.minimum = NaN; },
     Reject::SLIDER_MINIMUM_NOT_FINITE, 1, 1, -1},
    {"own slider, a step too many", GROUP_EX,
     [](Desc &d) { d.cells[1][1] = &d.own; d.own_bands[1].steps = MAX_BAND_STEPS + 1; },
     Reject::BAND_STEPS, 1, 1, 1},
    {"own slider on a text field", GROUP_EX, [](Desc &d) { d.cells[0][1] = &d.own; },
     Reject::SLIDER_CELL_ON_NON_SLIDER, 0, 1, -1},
    {"own slider on a choice field", GROUP_EX, [](Desc &d) { d.cells[0][0] = &d.own; },
     Reject::SLIDER_CELL_ON_NON_SLIDER, 0, 0, -1},
    {"slider field, no default, no cell", GROUP_EX, [](Desc &d) { d.group.default_slider = nullptr; },
     Reject::SLIDER_FIELD_WITHOUT_SLIDER, 1, 1, -1},
    {"slider field, no default, null page array", GROUP_EX,
     [](Desc &d) { d.group.default_slider = nullptr; d.table[1] = nullptr; }, Reject::SLIDER_FIELD_WITHOUT_SLIDER, 1, 1, -1},
    {"slider field, no default, own slider elsewhere", GROUP_EX,
     [](Desc &d) { d.group.default_slider = nullptr; d.fields[1][0].flags = QD_FIELD_SLIDER; d.cells[1][0] = &d.own; },
     Reject::SLIDER_FIELD_WITHOUT_SLIDER, 1, 1, -1},
    {"slider field, no default", GROUP, [](Desc &d) { d.group.default_slider = nullptr; },
     Reject::SLIDER_FIELD_WITHOUT_SLIDER, 1, 1, -1},
    {"slider field on a page of its own", PAGE, [](Desc &d) { d.fields[0][1].flags = QD_FIELD_SLIDER; },
     Reject::SLIDER_FIELD_ON_OWN_PAGE, -1, 1, -1},

    // The page record.
    {"page id null", PAGE, [](Desc &d) { d.pages[0].id = nullptr; }, Reject::PAGE_ID, -1, -1, -1},
    {"page id empty", PAGE, [](Desc &d) { d.pages[0].id = ""; }, Reject::PAGE_ID, -1, -1, -1},
    {"page name null", PAGE, [](Desc &d) { d.pages[0].name = nullptr; }, Reject::PAGE_STRINGS, -1, -1, -1},
    {"page description null", PAGE, [](Desc &d) { d.pages[0].description = nullptr; }, Reject::PAGE_STRINGS, -1, -1, -1},
    {"get null", PAGE, [](Desc &d) { d.pages[0].get = nullptr; }, Reject::PAGE_CALLBACKS, -1, -1, -1},
    {"set null", PAGE, [](Desc &d) { d.pages[0].set = nullptr; }, Reject::PAGE_CALLBACKS, -1, -1, -1},
    {"fields null", PAGE, [](Desc &d) { d.pages[0].fields = nullptr; }, Reject::PAGE_FIELDS, -1, -1, -1},
    {"fields null before field count 0", PAGE, [](Desc &d) { d.pages[0].fields = nullptr; d.pages[0].field_count = 0; },
     Reject::PAGE_FIELDS, -1, -1, -1},
    {"id before fields", PAGE, [](Desc &d) { d.pages[0].fields = nullptr; d.pages[0].id = ""; }, Reject::PAGE_ID, -1, -1, -1},
    {"0 fields, not read", PAGE, [](Desc &d) { d.pages[0].field_count = 0; d.pages[0].fields = unreadable<QdOptionsField>(); },
     Reject::FIELD_COUNT, -1, -1, -1},
    {"a field too many alone", PAGE, [](Desc &d) { d.pages[0].field_count = MAX_PAGE_FIELDS + 1; },
     Reject::FIELD_COUNT, -1, -1, -1},
    {"a field too many in a group", GROUP, [](Desc &d) { d.pages[1].field_count = MAX_PAGE_FIELDS + 1; },
     Reject::FIELD_COUNT, 1, -1, -1},
    {"a field too many in an extended group", GROUP_EX, [](Desc &d) { d.pages[0].field_count = MAX_PAGE_FIELDS_EX + 1; },
     Reject::FIELD_COUNT, 0, -1, -1},
    {"2^32-1 fields, not read", GROUP_EX,
     [](Desc &d) { d.pages[0].field_count = 0xFFFFFFFFu; d.pages[0].fields = unreadable<QdOptionsField>(); },
     Reject::FIELD_COUNT, 0, -1, -1},

    // The fields, first failing field reported.
    {"field name null", PAGE, [](Desc &d) { d.fields[0][1].name = nullptr; }, Reject::FIELD_STRINGS, -1, 1, -1},
    {"field description null", PAGE, [](Desc &d) { d.fields[0][0].description = nullptr; }, Reject::FIELD_STRINGS, -1, 0, -1},
    {"flags 4", PAGE, [](Desc &d) { d.fields[0][1].flags = 4; }, Reject::FIELD_FLAGS, -1, 1, -1},
    {"flags 2^31", PAGE, [](Desc &d) { d.fields[0][1].flags = 0x80000000u; }, Reject::FIELD_FLAGS, -1, 1, -1},
    {"a choice too many, not read", PAGE,
     [](Desc &d) {
         d.fields[0][0].option_count = MAX_FIELD_OPTIONS + 1;
         // With the count over the limit the labels must stay unread, and this pointer turns any
         // read of them into a crash.
         d.fields[0][0].options = unreadable<const char *const>();
     },
     Reject::FIELD_OPTION_COUNT, -1, 0, -1},
    {"2^31 choices", PAGE, [](Desc &d) { d.fields[0][0].option_count = 0x80000000u; }, Reject::FIELD_OPTION_COUNT, -1, 0, -1},
    {"choices without options", PAGE, [](Desc &d) { d.fields[0][0].options = nullptr; }, Reject::CHOICE_NO_OPTIONS, -1, 0, -1},
    {"two choices with flags 1", PAGE, [](Desc &d) { d.fields[0][0].flags = QD_FIELD_FALLBACK; },
     Reject::CHOICE_WITH_FLAGS, -1, 0, -1},
    {"choices with the slider flag", GROUP, [](Desc &d) { d.fields[0][0].flags = QD_FIELD_SLIDER; },
     Reject::CHOICE_WITH_FLAGS, 0, 0, -1},
    {"null choice label", PAGE, [](Desc &d) { d.labels[1] = nullptr; }, Reject::OPTION_NULL, -1, 0, 1},
    {"only the first failing field", PAGE,
     [](Desc &d) { d.pages[0].field_count = 3; d.fields[0][1].flags = 9; d.fields[0][2].name = nullptr; },
     Reject::FIELD_FLAGS, -1, 1, -1},
    {"field 0's null label before field 1's fault", GROUP,
     [](Desc &d) { d.labels[0] = nullptr; d.fields[0][1].name = nullptr; }, Reject::OPTION_NULL, 0, 0, 0},

    // The group record.
    {"group id null", GROUP, [](Desc &d) { d.group.id = nullptr; }, Reject::GROUP_ID, -1, -1, -1},
    {"group id empty", GROUP_EX, [](Desc &d) { d.group.id = ""; }, Reject::GROUP_ID, -1, -1, -1},
    {"group name null", GROUP, [](Desc &d) { d.group.name = nullptr; }, Reject::GROUP_STRINGS, -1, -1, -1},
    {"group description null", GROUP, [](Desc &d) { d.group.description = nullptr; }, Reject::GROUP_STRINGS, -1, -1, -1},
    {"pages null", GROUP, [](Desc &d) { d.group.pages = nullptr; }, Reject::GROUP_PAGES, -1, -1, -1},
    {"pages null before page count 0", GROUP, [](Desc &d) { d.group.pages = nullptr; d.group.page_count = 0; },
     Reject::GROUP_PAGES, -1, -1, -1},
    {"0 pages", GROUP, [](Desc &d) { d.group.page_count = 0; }, Reject::PAGE_COUNT, -1, -1, -1},
    {"a page too many, not read", GROUP_EX,
     [](Desc &d) { d.group.page_count = MAX_GROUP_PAGES + 1; d.group.pages = unreadable<QdOptionsPage>(); },
     Reject::PAGE_COUNT, -1, -1, -1},
    {"a valid page too many", GROUP, [](Desc &d) { d.group.page_count = MAX_GROUP_PAGES + 1; }, Reject::PAGE_COUNT, -1, -1, -1},
    {"page count before default slider", GROUP, [](Desc &d) { d.group.page_count = 0; d.slider.minimum = NaN; },
     Reject::PAGE_COUNT, -1, -1, -1},
    {"a bad second page", GROUP, [](Desc &d) { d.pages[1].get = nullptr; }, Reject::PAGE_CALLBACKS, 1, -1, -1},
    {"page ids differing in case", GROUP, [](Desc &d) { d.pages[1].id = "PAGE0"; }, Reject::DUPLICATE_PAGE_ID, 1, -1, 0},
    {"page ids equal", GROUP_EX, [](Desc &d) { d.pages[1].id = "page0"; }, Reject::DUPLICATE_PAGE_ID, 1, -1, 0},
    {"third page repeats the second", GROUP,
     [](Desc &d) { d.group.page_count = 3; d.pages[2].id = "Page1"; }, Reject::DUPLICATE_PAGE_ID, 2, -1, 1},
    {"bad page 1 before duplicate id", GROUP,
     [](Desc &d) { d.pages[1].id = "page0"; d.fields[1][0].flags = 4; }, Reject::FIELD_FLAGS, 1, 0, -1},
};

TEST_F(Validation, RefusesEachRuleWithItsReasonAndLeavesTheTable) {
    for (const Refused &c : refused) {
        SCOPED_TRACE(::testing::Message() << c.what << " via " << via_name(c.via));
        // Built anew for each case, because edits are not undone and would add up.
        Desc d;
        c.edit(d);
        Table before = table_now();
        EXPECT_EQ(call_export(c.via, d), 0);
        EXPECT_TRUE(table_now() == before);

        // The starting values occur in no expected result, so a reason or position that the call
        // fails to write cannot pass as correct.
        RejectInfo why = {Reject::ACCEPTED, 99, 99, 99};
        // The same description is tried a second time; this relies on the refused export having
        // left no entry behind.
        EXPECT_EQ(call_internal(c.via, d, &why), 0);
        EXPECT_EQ(why.code, c.code) << reject_text(why.code);
        EXPECT_EQ(why.page, c.page);
        EXPECT_EQ(why.field, c.field);
        EXPECT_EQ(why.index, c.index);
        EXPECT_TRUE(table_now() == before);

        // The full walk meets the same rule first.
        rules::AllRejects all = walk_all(c.via, d);
        // Stops the test before list[0] is read from an empty list. The EXPECT checks, by
        // contrast, let the remaining cases run.
        ASSERT_GE(all.count, 1u);
        EXPECT_EQ(all.list[0].code, c.code);
        EXPECT_EQ(all.list[0].page, c.page);
        EXPECT_EQ(all.list[0].field, c.field);
        EXPECT_EQ(all.list[0].index, c.index);
    }
}

struct Several {
    const char *what;
    Via via;
    void (*edit)(Desc &);
    // The complete list in the order of the walk; a missing, extra or swapped reject fails the
    // case.
    std::vector<RejectInfo> expected;
};

const Several several[] = {
    {"page strings, a null label, then flags",
     PAGE,
     [](Desc &d) {
         // A bad page string does not end the page: the walk goes on to label 1 of field 0 and
         // then to the flags of field 1.
         d.pages[0].name = nullptr;
         d.labels[1] = nullptr;
         d.fields[0][1].flags = 4;
     },
     {{Reject::PAGE_STRINGS, -1, -1, -1}, {Reject::OPTION_NULL, -1, 0, 1}, {Reject::FIELD_FLAGS, -1, 1, -1}}},
    {"default slider, a page's callbacks, a repeated page id",
     GROUP,
     [](Desc &d) {
         // Band 0's maximum of 10 is not greater than NaN either, yet no order fault is expected
         // for it: a minimum already reported is not blamed on the first band again. Band 1 is
         // still checked and reported for its steps.
         d.slider.minimum = NaN;
         d.bands[1].steps = 0;
         d.pages[1].set = nullptr;
         d.pages[1].id = "PAGE0";
     },
     {{Reject::SLIDER_MINIMUM_NOT_FINITE, -1, -1, -1},
      {Reject::BAND_STEPS, -1, -1, 1},
      {Reject::PAGE_CALLBACKS, 1, -1, -1},
      {Reject::DUPLICATE_PAGE_ID, 1, -1, 0}}},
    {"a cell on a text field and a bad own slider",
     GROUP_EX,
     [](Desc &d) {
         d.cells[0][1] = &d.own;
         // The misplaced slider is reported for its place and then for its contents: its first
         // maximum, -1, is not above its minimum of 0. Band 1 adds no reject, since 20 is above
         // -1.
         d.own_bands[0].maximum = -1;
         d.group.id = "";
     },
     {{Reject::GROUP_ID, -1, -1, -1},
      {Reject::SLIDER_CELL_ON_NON_SLIDER, 0, 1, -1},
      {Reject::BAND_NOT_ABOVE_PREVIOUS, 0, 1, 0}}},
    // What a count or pointer sizes is not read once it is wrong.
    {"no fields: the page's end",
     PAGE,
     [](Desc &d) {
         d.pages[0].get = nullptr;
         // The address is not null, so the rule for null fields passes and the count of 0 is what
         // ends the page.
         d.pages[0].fields = unreadable<QdOptionsField>();
         d.pages[0].field_count = 0;
     },
     {{Reject::PAGE_CALLBACKS, -1, -1, -1}, {Reject::FIELD_COUNT, -1, -1, -1}}},
    {"too many choices: labels unread, the next field still walked",
     PAGE,
     [](Desc &d) {
         // 2^31 is negative when taken as a signed 32-bit number, so only an unsigned comparison
         // finds it above the limit.
         d.fields[0][0].option_count = 0x80000000u;
         d.fields[0][0].options = unreadable<const char *const>();
         d.fields[0][1].description = nullptr;
     },
     {{Reject::FIELD_OPTION_COUNT, -1, 0, -1}, {Reject::FIELD_STRINGS, -1, 1, -1}}},
    {"a band count out of range ends that slider only",
     GROUP,
     [](Desc &d) {
         // The default slider is still present though invalid, so the slider field on page 1 is
         // not reported as lacking one.
         d.slider.band_count = 0;
         d.slider.bands = unreadable<QdOptionsBand>();
         d.pages[0].description = nullptr;
     },
     {{Reject::SLIDER_BAND_COUNT, -1, -1, -1}, {Reject::PAGE_STRINGS, 0, -1, -1}}},
    {"empty page ids are not also duplicates",
     GROUP,
     [](Desc &d) {
         // Two empty ids are equal, but each is expected only as a bad id; the comparison between
         // pages must leave them out.
         d.pages[0].id = "";
         d.pages[1].id = "";
     },
     {{Reject::PAGE_ID, 0, -1, -1}, {Reject::PAGE_ID, 1, -1, -1}}},
};

TEST(AllRejects, ListsEveryBrokenRuleInWalkOrder) {
    for (const Several &c : several) {
        SCOPED_TRACE(c.what);
        Desc d;
        c.edit(d);
        rules::AllRejects all = walk_all(c.via, d);
        // The sizes must match before the loop, which uses one index for both lists.
        ASSERT_EQ(all.count, c.expected.size());
        for (size_t i = 0; i < c.expected.size(); i++) {
            SCOPED_TRACE(i);
            EXPECT_EQ(all.list[i].code, c.expected[i].code) << reject_text(all.list[i].code);
            EXPECT_EQ(all.list[i].page, c.expected[i].page);
            EXPECT_EQ(all.list[i].field, c.expected[i].field);
            EXPECT_EQ(all.list[i].index, c.expected[i].index);
        }
    }
}

TEST(AllRejects, AValidDescriptionHasNone) {
    Desc d;
    // The case tables depend on this: if the unedited description broke a rule, their first reject
    // could come from the base instead of the edit.
    rules::AllRejects all = walk_all(GROUP_EX, d);
    EXPECT_EQ(all.count, 0u);
}

struct Accepted {
    const char *what;
    Via via;
    void (*edit)(Desc &);
};

// Counterparts of the refused cases: values exactly on a limit, and unusual ones that no rule
// forbids. The null table case clears the row of every page, not the table pointer itself.
const Accepted accepted[] = {
    {"the base page", PAGE, [](Desc &) {}},
    {"the base group", GROUP, [](Desc &) {}},
    {"the base group, extended", GROUP_EX, [](Desc &) {}},
    {"extended with a null table", GROUP_EX, [](Desc &d) { memset(d.table, 0, sizeof d.table); }},
    {"steps 1 and the most", GROUP,
     [](Desc &d) {
         d.bands[0].steps = 1;
         d.bands[1].steps = MAX_BAND_STEPS;
     }},
    {"the most bands", GROUP, [](Desc &d) { d.slider.band_count = MAX_SLIDER_BANDS; }},
    {"one band from -1e308 to 1e308", GROUP,
     [](Desc &d) {
         // The distance between these bounds, 2e308, is beyond the range of a double and becomes
         // infinite. A rule that tested the difference for being finite would wrongly refuse this
         // slider.
         d.slider.minimum = -1e308;
         d.slider.band_count = 1;
         d.bands[0].maximum = 1e308;
     }},
    {"negative bounds", GROUP,
     [](Desc &d) {
         // Order is relative to the minimum and not to zero: -4.5 is above -5, and -4 is above
         // -4.5.
         d.slider.minimum = -5;
         d.bands[0].maximum = -4.5;
         d.bands[1].maximum = -4;
     }},
    {"unused band word set", GROUP, [](Desc &d) { d.bands[0].unused = 0xFFFFFFFFu; }},
    {"text field with an empty name", PAGE,
     [](Desc &d) {
         // Field strings may be empty and only null is refused, unlike page and group ids, which
         // must not be empty.
         d.fields[0][1].name = "";
         d.fields[0][1].description = "";
     }},
    {"the most choices", PAGE, [](Desc &d) { d.fields[0][0].option_count = MAX_FIELD_OPTIONS; }},
    {"the most fields alone", PAGE, [](Desc &d) { d.pages[0].field_count = MAX_PAGE_FIELDS; }},
    {"the most fields in a group", GROUP, [](Desc &d) { d.pages[1].field_count = MAX_PAGE_FIELDS; }},
    {"more fields in an extended group", GROUP_EX, [](Desc &d) { d.pages[1].field_count = MAX_PAGE_FIELDS + 1; }},
    {"the most fields in an extended group", GROUP_EX, [](Desc &d) { d.pages[0].field_count = MAX_PAGE_FIELDS_EX; }},
    {"the most pages", GROUP, [](Desc &d) { d.group.page_count = MAX_GROUP_PAGES; }},
    {"1 page", GROUP, [](Desc &d) { d.group.page_count = 1; }},
    {"slider field with fallback", GROUP, [](Desc &d) { d.fields[1][1].flags = QD_FIELD_SLIDER | QD_FIELD_FALLBACK; }},
    {"own slider, no default", GROUP_EX,
     [](Desc &d) {
         // Without the default, the cell is the only source for the slider field; the same edit
         // without the cell is among the refused cases.
         d.group.default_slider = nullptr;
         d.cells[1][1] = &d.own;
     }},
    {"own slider besides the default", GROUP_EX, [](Desc &d) { d.cells[1][1] = &d.own; }},
    {"null cells fall back to the default", GROUP_EX, [](Desc &d) { d.fields[0][1].flags = QD_FIELD_SLIDER; }},
    {"page ids differing by more than case", GROUP, [](Desc &d) { d.pages[1].id = "page0x"; }},
};

TEST_F(Validation, AcceptsTheLimits) {
    for (const Accepted &c : accepted) {
        SCOPED_TRACE(::testing::Message() << c.what << " via " << via_name(c.via));
        // Removes the two entries from SetUp and the one accepted in the previous round, whose id
        // would often be the same. The count checked below is then exactly 1.
        registry_reset();
        // The table points into this object once it is accepted, so the entry must not be used
        // after the round ends.
        Desc d;
        c.edit(d);
        EXPECT_EQ(call_export(c.via, d), 1);
        EXPECT_EQ(entry_count, 1u);
    }
}

// The per-field table is read only through the extended export: the plain
// group export ignores whatever a provider might think it passes.
TEST_F(Validation, OnlyTheExtendedExportTakesPerFieldSliders) {
    Desc d;
    d.group.default_slider = nullptr;
    d.cells[1][1] = &d.own;
    // Refused for want of a slider, as this export has no parameter for the cells. The refusal
    // leaves the id "group" free, so the next call can register the same record.
    EXPECT_EQ(QdOptions_RegisterGroup(1, &d.group), 0);
    EXPECT_EQ(QdOptions_RegisterGroupEx(1, &d.group, d.table), 1);
}

TEST_F(Validation, NullRecordsAreRefused) {
    RejectInfo why;
    EXPECT_EQ(QdOptions_Register(1, nullptr), 0);
    EXPECT_EQ(register_page(1, nullptr, &why), 0);
    EXPECT_EQ(why.code, Reject::PAGE_NULL);
    EXPECT_EQ(QdOptions_RegisterGroup(1, nullptr), 0);
    EXPECT_EQ(QdOptions_RegisterGroupEx(1, nullptr, nullptr), 0);
    EXPECT_EQ(register_group(1, nullptr, nullptr, MAX_PAGE_FIELDS_EX, &why), 0);
    EXPECT_EQ(why.code, Reject::GROUP_NULL);
    // The two entries from SetUp are still the only ones.
    EXPECT_EQ(entry_count, 2u);
}

// The description pointer would fault if read: the version is checked first.
TEST_F(Validation, OtherVersionsAreRefusedUnread) {
    const QdOptionsPage *page = unreadable<const QdOptionsPage>();
    const QdOptionsGroup *group = unreadable<const QdOptionsGroup>();
    QdOptionsSliderTable sliders = unreadable<const QdOptionsPageSliders>();
    Table before = table_now();
    // Values on both sides of the accepted version 1, and a negative one.
    for (qd_int32 version : {0, 2, -1}) {
        SCOPED_TRACE(version);
        EXPECT_EQ(QdOptions_Register(version, page), 0);
        EXPECT_EQ(QdOptions_RegisterGroup(version, group), 0);
        EXPECT_EQ(QdOptions_RegisterGroupEx(version, group, sliders), 0);
        RejectInfo why;
        EXPECT_EQ(register_page(version, page, &why), 0);
        EXPECT_EQ(why.code, Reject::BAD_VERSION);
        EXPECT_EQ(register_group(version, group, sliders, MAX_PAGE_FIELDS_EX, &why), 0);
        EXPECT_EQ(why.code, Reject::BAD_VERSION);
        // qdsim explains a refusal through the validation alone.
        EXPECT_EQ(valid_own_page(version, page, &why), 0);
        EXPECT_EQ(why.code, Reject::BAD_VERSION);
        EXPECT_EQ(valid_group(version, group, sliders, MAX_PAGE_FIELDS_EX, &why), 0);
        EXPECT_EQ(why.code, Reject::BAD_VERSION);
    }
    // One snapshot covers every version tried, because none of the calls may change the table.
    EXPECT_TRUE(table_now() == before);
}

TEST(RejectText, EveryCodeHasItsOwnLine) {
    // The loop takes DUPLICATE_ID as the highest code. A code placed after it would go unchecked
    // unless this bound moves too.
    for (int32_t a = 0; a <= (int32_t)Reject::DUPLICATE_ID; a++) {
        const char *text = reject_text((Reject)a);
        EXPECT_STRNE(text, "unknown reason") << a;
        // A text must be a single line, without a line break even at its end.
        EXPECT_EQ(strchr(text, '\n'), nullptr);
        // Comparing only with lower codes covers each pair once.
        for (int32_t b = 0; b < a; b++)
            EXPECT_STRNE(text, reject_text((Reject)b)) << a << " " << b;
    }
}

} // namespace

// One page checked alone, with what its group would give it: a slider field
// needs the default slider or its own cell, and the field bound is the caller's.
TEST(Validate, OnePageTakesItsSlidersAndFieldBoundFromTheCaller) {
    Desc d;
    const QdOptionsPage *page = &d.pages[1]; // a text field and a slider field
    RejectInfo why;
    // Neither a default slider nor cells are given, so field 1 has no slider to use.
    EXPECT_EQ(valid_page(page, nullptr, nullptr, MAX_PAGE_FIELDS, &why), 0);
    EXPECT_EQ(why.code, Reject::SLIDER_FIELD_WITHOUT_SLIDER);
    EXPECT_EQ(why.field, 1);
    // The reason argument may be left out when only the result matters.
    EXPECT_EQ(valid_page(page, &d.slider, nullptr, MAX_PAGE_FIELDS), 1);
    d.cells[1][1] = &d.own;
    // Takes the row of this one page, not the whole table; the cell alone is enough without a
    // default.
    EXPECT_EQ(valid_page(page, nullptr, d.table[1], MAX_PAGE_FIELDS), 1);
    // The added fields are valid text fields from the constructor, so only the bound decides: the
    // same page is refused under MAX_PAGE_FIELDS and accepted under MAX_PAGE_FIELDS_EX.
    d.pages[1].field_count = MAX_PAGE_FIELDS + 1;
    EXPECT_EQ(valid_page(page, &d.slider, d.table[1], MAX_PAGE_FIELDS, &why), 0);
    EXPECT_EQ(why.code, Reject::FIELD_COUNT);
    EXPECT_EQ(valid_page(page, &d.slider, d.table[1], MAX_PAGE_FIELDS_EX), 1);
}
