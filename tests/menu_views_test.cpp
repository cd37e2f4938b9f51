// The menu's views: labels, paging, the panel handed to the game, moving
// down and up the tree, and the values read from providers.
#include <math.h>
#include <stdio.h>
#include <new>
#include "support/menu_fixture.h"

using namespace tarvel;

using providers::Group;
using providers::Page;
using providers::Slider;
using Labels = std::vector<std::string>;

namespace {

// Entries named e00, e01, ... in table order; only their names are shown.
void named_entries(uint32_t n) {
    // Static because the entries are given these buffers themselves, so the strings must outlive
    // the call. A later call writes over the same buffers. n must not exceed MAX_ENTRIES.
    static char names[MAX_ENTRIES][16];
    providers::set_entries({});
    for (uint32_t i = 0; i < n; i++) {
        snprintf(names[i], sizeof names[i], "e%02u", i);
        entries[i] = {names[i], names[i], "", nullptr, nullptr, nullptr};
    }
    entry_count = n;
}

// The first argument is a whole printf format with one int conversion, not a plain prefix:
// rows("e%02d", 5, 3) gives e05, e06, e07. An n of 0 gives an empty list.
Labels rows(const char *prefix, int first, int n) {
    Labels out;
    char name[16];
    for (int i = first; i < first + n; i++) {
        snprintf(name, sizeof name, prefix, i);
        out.push_back(name);
    }
    return out;
}

// Takes the left list by value and appends to that copy. A bare braced list cannot be an operand
// of +, which is why the case tables spell out Labels{...}.
Labels operator+(Labels a, const Labels &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

using MenuViews = MenuFixture;

// ---- root list and its screens ----

TEST_F(MenuViews, RootListsUpToSevenEntriesAndLongerListsFiveAScreen) {
    // prev and next are positions in the label list, or -1 when that footer is absent.
    struct Case {
        uint32_t count;
        int32_t root_screen;
        Labels labels;
        int32_t prev, next;
    };
    // A list of up to seven entries fits on one screen; from eight on, each screen starts at 5 *
    // root_screen. With 12 entries, screen 1 shows e05 to e09 as labels 0 to 4, then "Previous" at
    // 5, "Next" at 6 and "Close" at 7. With 32 entries the last screen is 6, holding just e30 and
    // e31.
    const Case cases[] = {
        {0, 0, {"Close"}, -1, -1},
        {6, 0, rows("e%02d", 0, 6) + Labels{"Close"}, -1, -1},
        {7, 0, rows("e%02d", 0, 7) + Labels{"Close"}, -1, -1},
        {8, 0, rows("e%02d", 0, 5) + Labels{"Next", "Close"}, -1, 5},
        {8, 1, rows("e%02d", 5, 3) + Labels{"Previous", "Close"}, 3, -1},
        {12, 1, rows("e%02d", 5, 5) + Labels{"Previous", "Next", "Close"}, 5, 6},
        {12, 2, rows("e%02d", 10, 2) + Labels{"Previous", "Close"}, 2, -1},
        {32, 0, rows("e%02d", 0, 5) + Labels{"Next", "Close"}, -1, 5},
        {32, 3, rows("e%02d", 15, 5) + Labels{"Previous", "Next", "Close"}, 5, 6},
        {32, 6, rows("e%02d", 30, 2) + Labels{"Previous", "Close"}, 2, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " entries, screen " << c.root_screen);
        sim::clear_log();
        named_entries(c.count);
        // Must be set before show(), which picks the rows from it; the selection passed for the
        // root view is a row on that screen, not an entry index.
        menu.root_screen = c.root_screen;
        show(VIEW_ROOT, 0);
        EXPECT_EQ(heading(), "tarvel");
        EXPECT_EQ(labels(), c.labels);
        EXPECT_EQ(menu.label_count, int32_t(c.labels.size()));
        // What remains after taking away "Close" and whichever of "Previous" and "Next" is
        // present. The middle screen of 12 entries has 8 labels, so 8 - 1 - 1 - 1 = 5 rows.
        int32_t body = int32_t(c.labels.size()) - 1 - (c.prev >= 0) - (c.next >= 0);
        EXPECT_EQ(menu.body_count, body);
        EXPECT_EQ(menu.prev, c.prev);
        EXPECT_EQ(menu.next, c.next);
        for (int32_t i = 0; i < body; i++)
            EXPECT_EQ(menu.root_rows[i].name, entries[5 * c.root_screen + i].name) << "row " << i;
    }
}

// ---- the panel handed to the game ----

namespace {

// The rectangles the game hit-tests and frames, written out rather than taken
// from the module's layout, so that a slip there shows.
void expect_panel(int32_t top, int32_t bottom, const std::vector<int> &footer_x, int footer_width) {
    EXPECT_EQ(menu.top, top);
    EXPECT_EQ(menu.bottom, bottom);
    // The rectangle is stored as top, left, bottom, right. Left and right stay at 60 and 580
    // whatever the view holds; only top and bottom move.
    const float *r = game::modal_rect();
    EXPECT_EQ(r[0], float(top));
    EXPECT_EQ(r[1], 60.0f);
    EXPECT_EQ(r[2], float(bottom));
    EXPECT_EQ(r[3], 580.0f);
    const game::ItemRect *item = game::item_rects();
    for (int32_t i = 0; i < menu.body_count; i++) {
        SCOPED_TRACE(testing::Message() << "row " << i);
        // Rows start 79 below the panel's top and repeat every 23, one more than their height, so
        // neighbouring rows never overlap.
        EXPECT_EQ(item[i].y, top + 79 + 23 * i);
        EXPECT_EQ(item[i].x, 92);
        EXPECT_EQ(item[i].width, 468);
        EXPECT_EQ(item[i].height, 22);
    }
    // Stops here on a mismatch, because the loop below would otherwise index footers that the view
    // does not have.
    ASSERT_EQ(menu.label_count - menu.body_count, int32_t(footer_x.size()));
    for (size_t k = 0; k < footer_x.size(); k++) {
        SCOPED_TRACE(testing::Message() << "footer " << k);
        // Footer rectangles follow the rows in the same array, so footer k sits at body_count + k,
        // just as its label does.
        const game::ItemRect &f = item[menu.body_count + int32_t(k)];
        EXPECT_EQ(f.y, bottom - 35);
        EXPECT_EQ(f.x, footer_x[k]);
        EXPECT_EQ(f.width, footer_width);
        EXPECT_EQ(f.height, 25);
    }
}

} // namespace

// Checks the geometry for several row counts. One row makes the panel 170 high and each further
// row adds 23: five rows give 170 + 92 = 262, that is 371 - 109, and seven give 308. Top and
// bottom add up to 480 in every case, which keeps the panel centred. Footers share a span of 464
// with gaps of 28, so two are 218 wide each (2 * 218 + 28) and three are 136 (3 * 136 + 2 * 28).
TEST_F(MenuViews, PanelIsCentredAndSizedByItsRows) {
    struct Case {
        uint32_t count;
        int32_t top, bottom;
        std::vector<int> footer_x;
        int footer_width;
    };
    const Case cases[] = {
        {0, 155, 325, {92}, 464}, // no rows: sized as for one
        {1, 155, 325, {92}, 464},       {7, 86, 394, {92}, 464},
        {8, 109, 371, {92, 338}, 218}, // five rows, "Next" and "Close"
        {12, 109, 371, {92, 338}, 218},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " entries");
        named_entries(c.count);
        show(VIEW_ROOT, 0);
        expect_panel(c.top, c.bottom, c.footer_x, c.footer_width);
    }
    // Three footers: "Previous", "Next", "Close".
    named_entries(12);
    // Only a middle screen has both "Previous" and "Next", so 12 entries are needed with screen 1
    // selected.
    menu.root_screen = 1;
    show(VIEW_ROOT, 0);
    expect_panel(109, 371, {92, 256, 420}, 136);
}

TEST_F(MenuViews, SliderEditorPanelIsTallerByTheTrack) {
    Page p("Video");
    // The second field matters: a page with a single field opens straight into its editor, and
    // act(0) below would then act on the editor instead of opening it.
    p.slider("Gamma", QD_FIELD_FALLBACK).text("Name");
    Slider scale(0, {{10, 10}});
    Group g("Video", {&p});
    g.default_slider(scale);
    providers::set_entries({providers::entry_of(g)});
    open_entry(0);
    act(0); // the slider field
    // "Adjust slider" is the only body row and the other labels are footers. The expected height
    // is 347 - 133 = 214, which is 44 more than a plain panel with one row.
    ASSERT_EQ(labels(), (Labels{"Adjust slider", "Save", "Use fallback", "Back"}));
    expect_panel(133, 347, {92, 256, 420}, 136);
}

TEST_F(MenuViews, GeometryIsWrittenAfterTheGameOpensItsModal) {
    named_entries(3);
    // The game's opener sets up a geometry of its own, which the menu's must replace.
    sim::on(sim::SHOW_MODAL, [](const sim::Call &) -> uint32_t {
        // No expected coordinate or size is -1, so anything show() wrote too early, or failed to
        // write, is seen as a mismatch.
        float *r = game::modal_rect();
        r[0] = r[1] = r[2] = r[3] = -1.0f;
        for (int i = 0; i < 8; i++)
            game::item_rects()[i] = {-1, -1, -1, -1};
        return 0;
    });
    show(VIEW_ROOT, 2);
    expect_panel(132, 348, {92}, 464);

    std::vector<sim::Call> &log = sim::calls();
    // Asserted before indexing, and also a check in itself: showing a view makes exactly one
    // opening call and one selection call, in that order.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].routine, sim::SHOW_MODAL);
    EXPECT_EQ(log[0].regs.edx, uint32_t(uintptr_t(&menu.heading)));
    // The label count: three rows and "Close".
    EXPECT_EQ(log[0].regs.ebx, 4u);
    EXPECT_EQ(log[0].regs.ecx, uint32_t(uintptr_t(menu.labels)));
    EXPECT_EQ(log[0].args, (std::vector<uint32_t>{0, 2, 0, uint32_t(uintptr_t(&modal_action))}));
    EXPECT_EQ(log[1].routine, sim::MODAL_SELECT);
    EXPECT_EQ(log[1].regs.eax, 2u);
    EXPECT_EQ(log[1].regs.edx, 0u);
}

// The last label, "Close" at index 3, is still a valid choice. Index 4 is one past the end, and it
// falls back to 0 in the same way as -1 and 100.
TEST_F(MenuViews, SelectionBeyondTheLabelsChoosesTheFirst) {
    named_entries(3); // 3 rows and "Close"
    for (int32_t selected : {3, 4, -1, 100}) {
        show(VIEW_ROOT, selected);
        EXPECT_EQ(chosen(), selected == 3 ? 3 : 0) << selected;
        // The game must be told the corrected index, not the one passed to show(); back() picks
        // the newest selection call.
        EXPECT_EQ(sim::calls_of(sim::MODAL_SELECT).back().regs.eax, uint32_t(chosen()));
    }
}

// ---- pages and their screens ----

TEST_F(MenuViews, LongPagesAreShownSixFieldsAScreen) {
    // Here selected is a field's index in the whole page, while chosen is its row on the screen
    // that show() picks for it. first is the index of that screen's first field.
    struct Case {
        int fields;
        int32_t selected;
        Labels labels;
        int32_t chosen, first;
    };
    // Up to seven fields are shown whole, and longer pages are cut into sixes. For 12 fields with
    // field 9 selected, the screen starts at 6 and the chosen row is 9 - 6 = 3.
    const Case cases[] = {
        {7, 0, rows("text %d", 0, 7) + Labels{"Back"}, 0, 0},
        {7, 6, rows("text %d", 0, 7) + Labels{"Back"}, 6, 0},
        {8, 0, rows("text %d", 0, 6) + Labels{"Next", "Back"}, 0, 0},
        {8, 7, rows("text %d", 6, 2) + Labels{"Previous", "Back"}, 1, 6},
        {12, 5, rows("text %d", 0, 6) + Labels{"Next", "Back"}, 5, 0},
        {12, 9, rows("text %d", 6, 6) + Labels{"Previous", "Back"}, 3, 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.fields << " fields, field " << c.selected);
        Page p("Page");
        p.texts(c.fields);
        menu.entry = providers::entry_of(p);
        menu.page = p.record();
        show(VIEW_PAGE, c.selected);
        EXPECT_EQ(heading(), "Page");
        EXPECT_EQ(labels(), c.labels);
        EXPECT_EQ(chosen(), c.chosen);
        EXPECT_EQ(menu.field_first, c.first);
    }
}

// The label count the slots are sized by: a list shown whole, one of two
// screens, and one long enough for a screen with both "Previous" and "Next".
TEST(LabelSlots, ListsNeedTheirRowsAndFooterOnTheirFullestScreen) {
    // limit is the longest list to allow for, whole the longest one shown on a single screen, and
    // screen the rows on each screen of a longer list.
    struct Case {
        uint32_t limit, whole, screen, labels;
    };
    // The answer is the larger of the unsplit and the split need. For the last case an unsplit
    // list takes 9 + 1 = 10 labels, while a middle screen takes only 5 + 3 = 8, so 10 wins.
    const Case cases[] = {
        {7, 7, 6, 8},  // whole: 7 rows + Back
        {12, 7, 6, 8}, // two screens: 6 rows + Next (or Previous) + Back
        {13, 7, 6, 9}, // a middle screen: 6 rows + Previous + Next + Back
        {32, 7, 5, 8}, // the root list: 5 rows + Previous + Next + Close, or 7 rows + Close
        {32, 9, 5, 10},
    };
    for (const Case &c : cases)
        EXPECT_EQ(list_labels(c.limit, c.whole, c.screen), c.labels) << c.limit << " rows";
}

// ---- field editors ----

TEST_F(MenuViews, FieldEditorsOfEachKind) {
    Page p("Page");
    p.choice("Quality", {"Low", "Mid", "High"})
        .text("Name")
        .text("Path", QD_FIELD_FALLBACK)
        .slider("Gamma")
        .slider("Scale", QD_FIELD_FALLBACK);
    Slider scale(0, {{10, 10}});
    Group g("Video", {&p});
    g.default_slider(scale);
    menu.entry = providers::entry_of(g);
    // The page is taken from the group's own array, so that it belongs to the entry set above.
    menu.page = &g.record()->pages[0];

    struct Case {
        int32_t field;
        int32_t choice;
        Labels labels;
        int32_t chosen;
    };
    // The initial selection depends on the kind of field. A choice field uses the provider's
    // choice as a label index, with -1 and 4 falling back to 0 since the four labels end at index
    // 3. A text field starts on its first label, and a slider field on "Save" at index 1.
    const Case cases[] = {
        {0, 2, {"Low", "Mid", "High", "Back"}, 2}, // the current choice
        {0, -1, {"Low", "Mid", "High", "Back"}, 0},
        {0, 3, {"Low", "Mid", "High", "Back"}, 3}, // one past the options: "Back"
        {0, 4, {"Low", "Mid", "High", "Back"}, 0},
        {1, 0, {"Edit value", "Back"}, 0},
        {2, 0, {"Edit value", "Use fallback", "Back"}, 0},
        {3, 0, {"Adjust slider", "Save", "Back"}, 1},
        {4, 0, {"Adjust slider", "Save", "Use fallback", "Back"}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "field " << c.field << ", choice " << c.choice);
        // Has to come before open_field(), which reads the provider's value to decide the
        // selection.
        p.set_choice(c.field, c.choice);
        open_field(c.field);
        EXPECT_EQ(menu.view, VIEW_FIELD);
        EXPECT_EQ(heading(), p.record()->fields[c.field].name);
        EXPECT_EQ(labels(), c.labels);
        EXPECT_EQ(chosen(), c.chosen);
        EXPECT_EQ(p.gets.back(), c.field);
    }
}

// The provider's text "25" lies above the slider's top of 10, so the editor must open at 10.
TEST_F(MenuViews, SliderFieldOpensWithTheProvidersValueHeldToItsRange) {
    Page p("Audio");
    p.slider("Volume").text("Name");
    Slider scale(0, {{10, 10}});
    Group g("Audio", {&p});
    g.default_slider(scale);
    menu.entry = providers::entry_of(g);
    menu.page = &g.record()->pages[0];
    // Both flags start out set, so the zeros expected below prove that opening the field resets
    // them.
    slider.changed = 1;
    slider.dragging = 1;
    p.set_text(0, "25");
    open_field(0);
    EXPECT_EQ(slider.value, 10.0);
    EXPECT_EQ(slider.changed, 0);
    EXPECT_EQ(slider.dragging, 0);
    EXPECT_EQ(active_slider(), scale.record());
}

TEST_F(MenuViews, FieldSliderComesFromTheFieldsCellOrElseTheGroupDefault) {
    Page a("A");
    a.slider("s0").slider("s1").text("t");
    Page b("B");
    b.slider("s0");
    Slider fallback(0, {{1, 1}}), own(5, {{6, 1}});
    Group g("G", {&a, &b});
    // Gives a slider of its own to page 0, field 1 alone; the other slider fields have to resolve
    // to the group's default.
    g.default_slider(fallback).field_slider(0, 1, own);
    menu.entry = providers::entry_of(g);
    const QdOptionsPage *pages = g.record()->pages;

    struct Case {
        int page, field;
        const QdOptionsSlider *want;
    };
    const Case cases[] = {
        {0, 0, fallback.record()}, // null cell
        {0, 1, own.record()},
        {0, 2, nullptr},           // not a slider field
        {1, 0, fallback.record()}, // null array for the page
    };
    for (const Case &c : cases) {
        menu.page = &pages[c.page];
        menu.field = c.field;
        EXPECT_EQ(field_slider(), c.want) << "page " << c.page << " field " << c.field;
    }
    // Field 1 of page 0 is used again because it had its own slider: with the table gone, the
    // answer must change from that one to the default.
    menu.entry.sliders = nullptr; // no table at all
    menu.page = &pages[0];
    menu.field = 1;
    EXPECT_EQ(field_slider(), fallback.record());

    // Only the field view has the slider editor open.
    menu.view = VIEW_PAGE;
    EXPECT_EQ(active_slider(), nullptr);
    // Page and field stay as they were, so the view alone turns active_slider() from null to the
    // field's slider.
    menu.view = VIEW_FIELD;
    EXPECT_EQ(active_slider(), fallback.record());
}

// ---- moving down and up ----

TEST_F(MenuViews, HasSectionsOnlyForGroupsOfSeveralPages) {
    // A group with one page is treated like a page registered on its own; two pages are the least
    // that give a sections view.
    Page a("A"), b("B");
    a.texts(2);
    b.texts(2);
    Group one("One", {&a}), two("Two", {&a, &b});
    menu.entry = providers::entry_of(a);
    EXPECT_FALSE(has_sections());
    menu.entry = providers::entry_of(one);
    EXPECT_FALSE(has_sections());
    menu.entry = providers::entry_of(two);
    EXPECT_TRUE(has_sections());
}

TEST_F(MenuViews, PageOfOneFieldOpensStraightIntoTheFieldAndBackSkipsIt) {
    Page single("Single"), lone("Lone"), other("Other");
    single.choice("Mode", {"On", "Off"});
    lone.choice("Mode", {"On", "Off"});
    other.texts(2);
    Group group("Group", {&other, &lone});
    // The group comes first, so root row 0 is the group and row 1 the single page; the act() calls
    // below depend on this order.
    providers::set_entries({providers::entry_of(group), providers::entry_of(single)});

    // A page registered on its own: field view, then the root list with its row chosen.
    opt_open();
    act(1);
    EXPECT_EQ(menu.view, VIEW_FIELD);
    EXPECT_EQ(labels(), (Labels{"On", "Off", "Back"}));
    // Goes up two levels at once, since the page view in between would offer nothing but the field
    // just left.
    show_parent();
    EXPECT_EQ(menu.view, VIEW_ROOT);
    EXPECT_EQ(chosen(), 1);

    // A section of one field: field view, then the sections view with the section chosen.
    act(0);
    EXPECT_EQ(menu.view, VIEW_SECTIONS);
    EXPECT_EQ(heading(), "Group");
    EXPECT_EQ(labels(), (Labels{"Other", "Lone", "Back"}));
    act(1);
    EXPECT_EQ(menu.view, VIEW_FIELD);
    EXPECT_EQ(heading(), "Mode");
    show_parent();
    EXPECT_EQ(menu.view, VIEW_SECTIONS);
    EXPECT_EQ(chosen(), 1);
}

TEST_F(MenuViews, BackFromAFieldOpensTheScreenHoldingIt) {
    Page p("Long");
    p.texts(12);
    providers::set_entries({providers::entry_of(p)});
    open_entry(0);
    // menu.next is the label index of "Next", so it can be passed to act() directly. The second
    // screen starts at field 6, which makes row 3 field 9.
    act(menu.next);
    act(3); // field 9
    ASSERT_EQ(menu.view, VIEW_FIELD);
    ASSERT_EQ(menu.field, 9);
    show_parent();
    EXPECT_EQ(menu.view, VIEW_PAGE);
    // show_parent() has to return to the second screen, fields 6 to 11, rather than to the start
    // of the page.
    EXPECT_EQ(labels(), rows("text %d", 6, 6) + Labels({"Previous", "Back"}));
    EXPECT_EQ(chosen(), 3);
}

TEST_F(MenuViews, BackToTheRootChoosesTheEntrysRowOnItsScreen) {
    named_entries(11);
    Page a("A"), b("B");
    // Two pages with two fields each make sure that no view is skipped on the way down or up.
    a.texts(2);
    b.texts(2);
    Group g("e11", {&a, &b});
    // Appended after the 11 named entries, the group gets index 11. That is row 11 - 2 * 5 = 1 on
    // root screen 2.
    entries[entry_count++] = providers::entry_of(g);
    opt_open();
    act(menu.next);
    // menu.next must be read afresh: on the first screen "Next" is label 5, but on the middle one
    // "Previous" takes that place and "Next" moves to 6.
    act(menu.next);
    ASSERT_EQ(menu.root_screen, 2);
    act(1);
    ASSERT_EQ(menu.view, VIEW_SECTIONS);
    act(1); // page B
    ASSERT_EQ(menu.view, VIEW_PAGE);
    show_parent();
    EXPECT_EQ(menu.view, VIEW_SECTIONS);
    EXPECT_EQ(chosen(), 1);
    show_parent();
    EXPECT_EQ(menu.view, VIEW_ROOT);
    EXPECT_EQ(labels(), (Labels{"e10", "e11", "Previous", "Close"}));
    EXPECT_EQ(chosen(), 1);
}

TEST_F(MenuViews, OpenStartsAtTheFirstRootScreen) {
    named_entries(12);
    // Leftovers from an earlier session, set once before the loop. Opening must clear them, and
    // the checks after the loop see the state left by the last opening.
    menu.root_screen = 2;
    menu.error = "Could not save settings.";
    menu.restart_notice = 1;
    slider.dragging = 1;
    for (int32_t buttons : {0, 1, 2, 3}) {
        game::mouse_buttons() = buttons;
        EXPECT_EQ(opt_open(), 2);
        // Only the lowest bit counts as the left button, so 2 gives 0 and 3 gives 1.
        EXPECT_EQ(slider.left_down, buttons & 1) << buttons;
    }
    // Passes only for a null pointer; an empty string would fail.
    EXPECT_STREQ(menu.error, nullptr);
    EXPECT_EQ(menu.restart_notice, 0);
    EXPECT_EQ(menu.root_screen, 0);
    EXPECT_EQ(slider.dragging, 0);
    EXPECT_EQ(menu.view, VIEW_ROOT);
    EXPECT_EQ(labels(), rows("e%02d", 0, 5) + Labels({"Next", "Close"}));
    EXPECT_EQ(chosen(), 0);
}

// ---- values read from the provider ----

namespace {
// A global because the provider callback is a plain function with no context argument to report
// through.
bool zeroed_on_entry;
int fill_everything(int32_t field, QdOptionsValue *v) {
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(v);
    zeroed_on_entry = true;
    for (size_t i = 0; i < sizeof *v; i++)
        zeroed_on_entry &= bytes[i] == 0;
    v->choice = field;
    // Fills the text to its last byte with no terminator, so the end of the string can only come
    // from get_value(). The note is left untouched and must still be null afterwards.
    memset(v->text, 'x', sizeof v->text);
    return 77;
}
int32_t no_set(int32_t, int32_t, const char *) { return 0; }
} // namespace

TEST_F(MenuViews, GetValueHandsAZeroedRecordAndCutsTheTextAt31) {
    QdOptionsField field{"f", "", 0, nullptr, 0};
    QdOptionsPage page{"p", "p", "", 1, &field, fill_everything, no_set};
    // The result is built straight into dirty memory (the return value is
    // constructed in place), so a record get_value did not clear shows.
    alignas(QdOptionsValue) unsigned char slot[sizeof(QdOptionsValue)];
    memset(slot, 0x5A, sizeof slot);
    const QdOptionsValue &v = *new (slot) QdOptionsValue(get_value(&page, 4));
    EXPECT_TRUE(zeroed_on_entry);
    // The callback stores the field index it was given, so this shows that 4 arrived unchanged.
    EXPECT_EQ(v.choice, 4);
    EXPECT_EQ(strlen(v.text), 31u);
    EXPECT_EQ(v.note, nullptr);
}

// An empty text stands for 1.0 and an unreadable one for 0.0, and both are then held to the range:
// on the slider starting at 2 each becomes 2.0, and on the one ending at -1 the empty text becomes
// -1.0. Leading spaces and trailing words are ignored. NaN needs care, as it compares false with
// both ends and would slip through two plain comparisons; it must end at 0.0 here.
TEST_F(MenuViews, LoadSliderParsesTheTextAndHoldsItToTheRange) {
    Slider zero_to_ten(0, {{4, 4}, {10, 3}});
    Slider from_two(2, {{10, 8}});
    Slider negative(-5, {{-1, 4}}); // an empty text's 1.0 lies above it
    struct Case {
        const Slider *s;
        const char *text;
        double want;
    };
    const Case cases[] = {
        {&zero_to_ten, "", 1.0},     {&zero_to_ten, "abc", 0.0},
        {&zero_to_ten, "25", 10.0},  {&zero_to_ten, "  3.5 volts", 3.5},
        {&zero_to_ten, "7e-1", 0.7}, {&zero_to_ten, "-3", 0.0},
        {&zero_to_ten, "nan", 0.0},  {&zero_to_ten, "inf", 10.0},
        {&zero_to_ten, "10", 10.0},  {&from_two, "", 2.0},
        {&from_two, "abc", 2.0},     {&negative, "", -1.0},
        {&negative, "-2.25", -2.25},
    };
    for (const Case &c : cases) {
        QdOptionsValue v{};
        strcpy(v.text, c.text);
        // No expected value depends on this: a slider takes its value from the text, not from the
        // choice.
        v.choice = 3;
        slider.changed = 1;
        slider.dragging = 1;
        load_slider(c.s->record(), v);
        // An exact comparison is sound even for 0.7, since "7e-1" and the literal name the same
        // decimal and round to the same double.
        EXPECT_EQ(slider.value, c.want) << '"' << c.text << '"';
        EXPECT_EQ(slider.changed, 0);
        EXPECT_EQ(slider.dragging, 0);
    }
}
