// The player's actions in the menu's list modal and in the text-entry modal,
// and what the providers' answers leave on screen.
#include <limits.h>
#include <stdio.h>
#include <memory>
#include "support/menu_fixture.h"

using namespace tarvel;

using providers::Group;
using providers::Page;
using providers::SetCall;
using providers::Slider;
using Labels = std::vector<std::string>;

namespace {

// Drives the options menu as a player would and checks the state it leaves behind. A test opens a
// view, sends label numbers through act, cancel or act_text, then compares the global menu and
// slider state, the labels shown and the set calls recorded by the provider pages. modals() is
// compared before and after an action to tell a view left as it is from one shown anew. SetUp
// rebuilds the same provider tree for each test, and the label numbers in the tests depend on its
// order.
const char INVALID[] = "Invalid value. Check the allowed range.";
const char FAILED[] = "Could not save settings.";

// A small tree: "Display" is a group of two sections, "Keys" a page of one
// field, "Network" a page of three fields.
class MenuActions : public MenuFixture {
protected:
    // display keeps pointers to screen and sound, so they are declared first and live as long as
    // it does.
    Page screen{"Screen"}, sound{"Sound"}, keys{"Keys"}, network{"Network"};
    Slider scale{0, {{10, 10}}};
    Group display{"Display", {&screen, &sound}};

    // Row and field numbers in the tests follow from this order: root rows 0 Display, 1 Keys, 2
    // Network; Screen has Quality 0, Name 1, Path 2; Sound has Volume 0, Gain 1. Path and Gain
    // carry the fallback flag, which gives their field views one more label before "Back".
    void SetUp() override {
        MenuFixture::SetUp();
        screen.choice("Quality", {"Low", "Mid", "High"}).text("Name").text("Path", QD_FIELD_FALLBACK);
        sound.slider("Volume").slider("Gain", QD_FIELD_FALLBACK);
        keys.choice("Layout", {"Qwerty", "Azerty"});
        network.texts(3);
        display.default_slider(scale);
        providers::set_entries({providers::entry_of(display), providers::entry_of(keys), providers::entry_of(network)});
    }

    // Opens field `field` of section `section` of "Display".
    void open_display_field(int32_t section, int32_t field) {
        open_entry(0);
        act(section);
        act(field);
        // A failed ASSERT leaves only this helper; the test that called it runs on with the
        // failure recorded.
        ASSERT_EQ(menu.view, VIEW_FIELD);
    }
    void open_network_field(int32_t field) {
        open_entry(2);
        act(field);
        ASSERT_EQ(menu.view, VIEW_FIELD);
    }
    // Plants an outcome as if an earlier save had left it, so a test can tell whether an action
    // clears, replaces or keeps it.
    static void show_outcome(const char *error, int32_t notice) {
        menu.error = error;
        menu.restart_notice = notice;
    }
};

} // namespace

// ---- events, selections and the keep-open byte ----

TEST_F(MenuActions, CloseOrCancelAtTheRootLeavesTheModalToTheGame) {
    for (bool by_cancel : {false, true}) {
        opt_open();
        show_outcome(FAILED, 1);
        size_t before = modals();
        // The last label at the root is "Close". 0xAA means the menu did not write the keep-open
        // byte; where the modal must stay, the tests expect 0.
        uint8_t keep = by_cancel ? cancel() : act(menu.label_count - 1);
        EXPECT_EQ(keep, 0xAA) << "keep-open byte touched";
        EXPECT_EQ(modals(), before);
        EXPECT_EQ(menu.view, VIEW_ROOT);
        // The planted error survives, since leaving the modal is not a step within the menu.
        EXPECT_STREQ(menu.error, FAILED);
    }
}

TEST_F(MenuActions, OtherEventsAndSelectionsOutsideTheLabelsChangeNothing) {
    struct Where {
        const char *name;
        std::function<void()> open;
    };
    const Where wheres[] = {
        {"root", [] { opt_open(); }},
        {"page", [] { open_entry(2); }},
        {"choice field", [this] { open_display_field(0, 0); }},
        {"slider field", [this] { open_display_field(1, 1); }},
    };
    for (const Where &w : wheres) {
        w.open();
        // The number of labels differs by view, so the inputs are built from it: a page with 4
        // labels gets 4 and 7 as labels past the end.
        int32_t view = menu.view, count = menu.label_count;
        struct Input {
            int32_t label, event;
        };
        // The first three pair a valid label with an event that is neither a selection (1) nor a
        // cancel (3); the others are selections of labels that do not exist.
        const Input inputs[] = {{0, 2}, {0, 0}, {0, 4}, {-1, 1}, {count, 1}, {count + 3, 1}, {INT_MIN, 1}};
        for (const Input &in : inputs) {
            SCOPED_TRACE(testing::Message() << w.name << ": label " << in.label << ", event " << in.event);
            show_outcome(INVALID, 1);
            // Save sends nothing for an unchanged slider, so without this a stray save in the
            // slider view would go unnoticed.
            slider.changed = 1;
            size_t before = modals();
            EXPECT_EQ(act(in.label, in.event), 0);
            EXPECT_EQ(modals(), before);
            EXPECT_EQ(menu.view, view);
            EXPECT_STREQ(menu.error, INVALID);
            EXPECT_EQ(menu.restart_notice, 1);
            EXPECT_TRUE(screen.sets.empty() && sound.sets.empty());
            EXPECT_TRUE(sim::calls_of(sim::SHOW_TEXT).empty());
        }
    }
}

TEST_F(MenuActions, BackOrCancelGoesUpOneLevelAndClearsTheOutcome) {
    for (bool by_cancel : {false, true}) {
        SCOPED_TRACE(by_cancel ? "cancel" : "Back");
        // Path is the third field of the first section, so the way up passes through page,
        // sections and root.
        open_display_field(0, 2);
        struct Step {
            int32_t view;
            Labels labels;
            int32_t chosen;
        };
        // The cursor must land on the row just left: Path is row 2 of its page, Screen row 0 of
        // the sections, Display row 0 of the root.
        const Step steps[] = {
            {VIEW_PAGE, {"Quality", "Name", "Path", "Back"}, 2},
            {VIEW_SECTIONS, {"Screen", "Sound", "Back"}, 0},
            {VIEW_ROOT, {"Display", "Keys", "Network", "Close"}, 0},
        };
        for (const Step &s : steps) {
            // Planted again before each step, because the step before has cleared it.
            show_outcome(FAILED, 1);
            EXPECT_EQ(by_cancel ? cancel() : act(menu.label_count - 1), 0);
            EXPECT_EQ(menu.view, s.view);
            EXPECT_EQ(labels(), s.labels);
            EXPECT_EQ(chosen(), s.chosen);
            EXPECT_STREQ(menu.error, nullptr);
            EXPECT_EQ(menu.restart_notice, 0);
        }
    }
}

// ---- moving through the views ----

TEST_F(MenuActions, NextAndPreviousTurnTheRootScreens) {
    static char names[12][8];
    for (int i = 0; i < 12; i++) {
        snprintf(names[i], sizeof names[i], "n%02d", i);
        // Writes the table directly instead of registering, so the entries stand in exactly this
        // order. The table holds pointers into names, which is static for that reason.
        entries[i] = {names[i], names[i], "", network.record(), nullptr, nullptr};
    }
    entry_count = 12;
    opt_open();
    act(menu.next);
    EXPECT_EQ(menu.root_screen, 1);
    // Five entries fit beside the turning labels, so screen 1 runs from n05 to n09.
    EXPECT_EQ(labels(), (Labels{"n05", "n06", "n07", "n08", "n09", "Previous", "Next", "Close"}));
    EXPECT_EQ(chosen(), 0);
    act(menu.next);
    EXPECT_EQ(menu.root_screen, 2);
    show_outcome(FAILED, 1);
    act(menu.prev);
    EXPECT_EQ(menu.root_screen, 1);
    EXPECT_EQ(chosen(), 0);
    EXPECT_STREQ(menu.error, nullptr);
    EXPECT_EQ(menu.restart_notice, 0);
    // Row 1 of screen 1 is entry 5 + 1 = 6.
    act(1);
    EXPECT_EQ(menu.view, VIEW_PAGE);
    // Compares pointers, not text: the open entry must carry the very name from the table.
    EXPECT_EQ(menu.entry.name, names[6]);
}

TEST_F(MenuActions, RootRowsOpenTheirEntries) {
    Page solo("Solo");
    solo.texts(2);
    Group one("One", {&solo});
    providers::set_entries({providers::entry_of(display), providers::entry_of(keys), providers::entry_of(network),
                            providers::entry_of(one)});
    struct Case {
        int32_t row, view;
        std::string heading;
        Labels labels;
    };
    // Levels with nothing to choose are skipped: Keys has a single field and opens it at once, so
    // the heading is the field's name.
    const Case cases[] = {
        {0, VIEW_SECTIONS, "Display", {"Screen", "Sound", "Back"}},
        {1, VIEW_FIELD, "Layout", {"Qwerty", "Azerty", "Back"}},
        {2, VIEW_PAGE, "Network", {"text 0", "text 1", "text 2", "Back"}},
        {3, VIEW_PAGE, "Solo", {"text 0", "text 1", "Back"}}, // a group of one page has no sections
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        open_entry(c.row);
        EXPECT_EQ(menu.view, c.view);
        EXPECT_EQ(heading(), c.heading);
        EXPECT_EQ(labels(), c.labels);
        EXPECT_EQ(chosen(), 0);
    }
}

TEST_F(MenuActions, SectionAndFieldRowsOpenThem) {
    open_entry(0);
    act(1);
    EXPECT_EQ(menu.view, VIEW_PAGE);
    EXPECT_EQ(heading(), "Sound");
    // The menu must point into the group's own page array, not at a copy.
    EXPECT_EQ(menu.page, &display.record()->pages[1]);
    act(1);
    EXPECT_EQ(menu.view, VIEW_FIELD);
    EXPECT_EQ(menu.field, 1);
    EXPECT_EQ(heading(), "Gain");
}

TEST_F(MenuActions, NextAndPreviousTurnTheScreensOfALongPage) {
    Page long_page("Long");
    long_page.texts(12);
    providers::set_entries({providers::entry_of(long_page)});
    open_entry(0);
    act(menu.next);
    // A screen of this page holds six fields, so the second begins at field 6 and its row 2 is
    // field 8.
    EXPECT_EQ(menu.field_first, 6);
    EXPECT_EQ(chosen(), 0);
    act(2);
    EXPECT_EQ(menu.field, 8);
    EXPECT_EQ(heading(), "text 8");
    // Must return to the screen that holds field 8; from the first screen there would be no
    // previous one to turn to.
    cancel();
    act(menu.prev);
    EXPECT_EQ(menu.field_first, 0);
    EXPECT_EQ(chosen(), 0);
    act(4);
    EXPECT_EQ(menu.field, 4);
}

// ---- saving ----

TEST_F(MenuActions, ChoiceStoresTheOptionAndTheStatusDecidesWhatIsShown) {
    struct Case {
        int32_t status;
        const char *error;
        int32_t notice;
    };
    // The last three are statuses outside the named ones, and each must read as a failure.
    const Case cases[] = {
        {QD_SET_SAVED, nullptr, 0},
        {QD_SET_INVALID, INVALID, 0},
        {QD_SET_SAVED_RESTART, nullptr, 1},
        {2, FAILED, 0},
        {-1, FAILED, 0},
        {4, FAILED, 0},
    };
    open_display_field(0, 0);
    // The field is opened once, before the loop, so each round also relies on the view having
    // stayed open.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        screen.sets.clear();
        screen.status = c.status;
        show_outcome(FAILED, 1);
        size_t before = modals();
        EXPECT_EQ(act(2), 0);
        // A recorded call lists field, choice, whether a text came with it, and the text. A choice
        // is sent without text.
        EXPECT_EQ(screen.sets, (std::vector<SetCall>{{0, 2, false, ""}}));
        EXPECT_STREQ(menu.error, c.error);
        EXPECT_EQ(menu.restart_notice, c.notice);
        EXPECT_EQ(modals(), before) << "the list stays open as it is";
        EXPECT_EQ(menu.view, VIEW_FIELD);
    }
}

TEST_F(MenuActions, SaveReturnsTheProvidersStatus) {
    // Sets the target by hand, so save is tested without any view open.
    menu.page = screen.record();
    menu.field = 1;
    // The status comes back unchanged, even the unknown 9; turning it into a message is left to
    // the actions.
    for (int32_t status : {0, 1, 3, 9}) {
        screen.status = status;
        EXPECT_EQ(save(0, "x"), status);
    }
    EXPECT_EQ(screen.sets.back(), (SetCall{1, 0, true, "x"}));
}

TEST_F(MenuActions, SliderSaveSendsTheValueAsTwelveSignificantDigits) {
    struct Case {
        double value;
        const char *text;
    };
    // The expected texts are what "%.12g" prints: 0.1 + 0.2 loses its rounding error, and
    // exponents below -4 or from 12 up switch to scientific form.
    const Case cases[] = {
        {0.1 + 0.2, "0.3"},
        {2.5e15, "2.5e+15"},
        {1e-7, "1e-07"},
        {-0.5, "-0.5"},
        {123456789012345.0, "1.23456789012e+14"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Opened anew each round, because a successful save has gone up to the page.
        open_display_field(1, 0);
        sound.sets.clear();
        slider.value = c.value;
        // Stands for the player moving the slider; Save compares no values but goes by this mark.
        slider.changed = 1;
        act(1);
        EXPECT_EQ(sound.sets, (std::vector<SetCall>{{0, 0, true, c.text}}));
        EXPECT_EQ(menu.view, VIEW_PAGE);
        EXPECT_EQ(chosen(), 0);
    }
}

TEST_F(MenuActions, SliderSaveWithoutAChangeGoesUpWithoutAsking) {
    open_display_field(1, 1);
    show_outcome(FAILED, 1);
    act(1);
    EXPECT_TRUE(sound.sets.empty());
    EXPECT_EQ(menu.view, VIEW_PAGE);
    // Gain is row 1 of its page.
    EXPECT_EQ(chosen(), 1);
    EXPECT_STREQ(menu.error, nullptr);
}

TEST_F(MenuActions, SliderSaveStaysOpenOnAnErrorAndCarriesTheRestartNoticeUp) {
    struct Case {
        int32_t status;
        const char *error;
        int32_t view;
    };
    // A save that needs a restart counts as a success and goes up; the notice must survive that
    // step, although "Back" would clear it.
    const Case cases[] = {
        {QD_SET_SAVED_RESTART, nullptr, VIEW_PAGE},
        {QD_SET_INVALID, INVALID, VIEW_FIELD},
        {2, FAILED, VIEW_FIELD},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        open_display_field(1, 0);
        sound.status = c.status;
        slider.value = 4;
        slider.changed = 1;
        size_t before = modals();
        act(1);
        EXPECT_EQ(menu.view, c.view);
        EXPECT_STREQ(menu.error, c.error);
        EXPECT_EQ(menu.restart_notice, c.status == QD_SET_SAVED_RESTART);
        // After an error the player's value and its changed mark must remain, so that Save can be
        // tried again.
        if (c.error) {
            EXPECT_EQ(modals(), before) << "the editor stays as it is";
            EXPECT_EQ(slider.value, 4);
            EXPECT_EQ(slider.changed, 1);
        }
    }
}

TEST_F(MenuActions, SliderFallbackReloadsTheStoredValueOnlyWhenSaved) {
    // The provider stores its fallback, 7.5, when asked to.
    sound.on_set = [this](const SetCall &call) {
        // A request for the fallback is a set without text, so an ordinary save does not trigger
        // this.
        if (!call.has_text && sound.status == QD_SET_SAVED)
            sound.set_text(call.field, "7.5");
    };
    for (int32_t status : {QD_SET_SAVED, 2}) {
        SCOPED_TRACE(status);
        // Restores the starting value, since the first round left 7.5 stored.
        sound.set_text(1, "2");
        open_display_field(1, 1);
        sound.sets.clear();
        sound.status = status;
        slider.value = 3;
        slider.changed = 1;
        size_t before = modals();
        // For a slider with a fallback, label 2 asks for it and "Back" moves to label 3.
        act(2);
        EXPECT_EQ(sound.sets, (std::vector<SetCall>{{1, 0, false, ""}}));
        EXPECT_EQ(modals(), before) << "the editor stays open";
        EXPECT_EQ(menu.view, VIEW_FIELD);
        // Once saved, the slider shows the provider's 7.5 and counts as unchanged; after a failure
        // the player's 3 stays, still unsaved.
        EXPECT_EQ(slider.value, status == QD_SET_SAVED ? 7.5 : 3.0);
        EXPECT_EQ(slider.changed, status == QD_SET_SAVED ? 0 : 1);
        EXPECT_STREQ(menu.error, status == QD_SET_SAVED ? nullptr : FAILED);
    }
}

TEST_F(MenuActions, AdjustSliderDoesNothingAndWithoutFallbackTheThirdLabelIsBack) {
    // Volume has no fallback, so the label number that asks for one on Gain means "Back" here.
    open_display_field(1, 0);
    slider.value = 3;
    slider.changed = 1;
    size_t before = modals();
    EXPECT_EQ(act(0), 0);
    EXPECT_EQ(modals(), before);
    EXPECT_TRUE(sound.sets.empty());
    EXPECT_EQ(slider.value, 3);
    EXPECT_EQ(labels(), (Labels{"Adjust slider", "Save", "Back"}));
    act(2);
    EXPECT_EQ(menu.view, VIEW_PAGE);
    EXPECT_TRUE(sound.sets.empty());
}

// ---- text fields and the text-entry modal ----

TEST_F(MenuActions, EditValueOpensTheTextEntryModalOnTheCurrentText) {
    screen.set_text(1, "0123456789abcdefghijklmnopqrstuvwxyz"); // fills all 32 bytes
    open_display_field(0, 1);
    EXPECT_EQ(act(0), 0);
    std::vector<sim::Call> texts = sim::calls_of(sim::SHOW_TEXT);
    ASSERT_EQ(texts.size(), 1u);
    const sim::Call &t = texts[0];
    EXPECT_EQ(t.text, "Name");
    EXPECT_EQ(t.labels, (Labels{"Save", "Cancel"}));
    // Of the 36 characters given, 31 arrive, "0" to "9" and "a" to "u", leaving a byte for the
    // terminator.
    EXPECT_EQ(t.buffer, "0123456789abcdefghijklmnopqrstu");
    // The game call takes pointers as 32-bit numbers, so addresses are compared in that form.
    EXPECT_EQ(t.regs.edx, uint32_t(uintptr_t(&menu.heading)));
    ASSERT_EQ(t.args.size(), 6u);
    EXPECT_EQ(t.args[1], uint32_t(uintptr_t(menu.edit_buffer)));
    EXPECT_EQ(t.args[2], 31u);
    EXPECT_EQ(t.args[4], uint32_t(uintptr_t(&text_action)));
    EXPECT_TRUE(screen.sets.empty());
}

TEST_F(MenuActions, TextFieldFallbackStoresAndStays) {
    open_display_field(0, 2);
    screen.status = QD_SET_SAVED_RESTART;
    size_t before = modals();
    // Label 0 is "Edit value" and label 1 the fallback, which is stored at once without the
    // text-entry modal.
    act(1);
    EXPECT_EQ(screen.sets, (std::vector<SetCall>{{2, 0, false, ""}}));
    EXPECT_EQ(modals(), before);
    EXPECT_EQ(menu.restart_notice, 1);
    EXPECT_TRUE(sim::calls_of(sim::SHOW_TEXT).empty());
}

TEST_F(MenuActions, TextEntrySaveStoresTheTextAndGoesUp) {
    open_display_field(0, 2);
    act(0);
    // Set by hand to stand for an open text entry; the action must bring it back to 0.
    game::text_entry_flag() = 1;
    sim::set_entered_text("new name");
    EXPECT_EQ(act_text(0), 0);
    EXPECT_EQ(screen.sets, (std::vector<SetCall>{{2, 0, true, "new name"}}));
    EXPECT_EQ(game::text_entry_flag(), 0);
    EXPECT_EQ(menu.view, VIEW_PAGE);
    EXPECT_EQ(chosen(), 2);
    // The entered text is fetched from the game once per save.
    EXPECT_EQ(sim::calls_of(sim::TEXT_ENTRY_VALUE).size(), 1u);

    // A page of one text field: up past the field to the root list.
    Page alone("Alone");
    alone.text("Only");
    providers::set_entries({providers::entry_of(alone)});
    open_entry(0);
    ASSERT_EQ(menu.view, VIEW_FIELD);
    act(0);
    act_text(0);
    EXPECT_EQ(alone.sets.size(), 1u);
    // The page view was skipped on the way in, so the way up must skip it too.
    EXPECT_EQ(menu.view, VIEW_ROOT);
}

TEST_F(MenuActions, TextEntryErrorReturnsToTheFieldWithTheMessage) {
    open_network_field(1);
    act(0);
    game::text_entry_flag() = 1;
    network.status = QD_SET_INVALID;
    sim::set_entered_text("bad");
    EXPECT_EQ(act_text(0), 0);
    EXPECT_EQ(network.sets, (std::vector<SetCall>{{1, 0, true, "bad"}}));
    EXPECT_EQ(game::text_entry_flag(), 0);
    EXPECT_EQ(menu.view, VIEW_FIELD);
    // The text-entry modal had taken the field view's place, so its labels must be built again.
    EXPECT_EQ(labels(), (Labels{"Edit value", "Back"}));
    EXPECT_EQ(chosen(), 0);
    EXPECT_STREQ(menu.error, INVALID);
}

TEST_F(MenuActions, TextEntryCancelReturnsToTheFieldWithoutStoring) {
    // Choosing the "Cancel" label and sending the cancel event must have the same effect.
    for (int32_t event : {1, 3}) {
        SCOPED_TRACE(event);
        open_network_field(0);
        act(0);
        game::text_entry_flag() = 1;
        size_t before = modals();
        EXPECT_EQ(act_text(1, event), 0);
        EXPECT_TRUE(network.sets.empty());
        EXPECT_EQ(game::text_entry_flag(), 0);
        // One new modal: the field view shown again.
        EXPECT_EQ(modals(), before + 1);
        EXPECT_EQ(menu.view, VIEW_FIELD);
        EXPECT_EQ(chosen(), 0);
        // A cancelled entry is not even read.
        EXPECT_TRUE(sim::calls_of(sim::TEXT_ENTRY_VALUE).empty());
    }
}

TEST_F(MenuActions, TextEntryIgnoresOtherLabelsAndEvents) {
    open_network_field(0);
    act(0);
    struct Input {
        int32_t label, event;
    };
    // The modal has two labels, so 2 and -1 are outside it; events 2 and 0 are neither a selection
    // nor a cancel.
    for (Input in : {Input{2, 1}, Input{-1, 1}, Input{0, 2}, Input{1, 0}}) {
        SCOPED_TRACE(testing::Message() << "label " << in.label << ", event " << in.event);
        game::text_entry_flag() = 1;
        size_t before = modals();
        EXPECT_EQ(act_text(in.label, in.event), 0) << "keep-open byte";
        // The flag must stay set, because the text entry is still open.
        EXPECT_EQ(game::text_entry_flag(), 1);
        EXPECT_EQ(modals(), before);
        EXPECT_TRUE(network.sets.empty());
    }
}

// ---- registrations accepted while the menu is open ----

TEST_F(MenuActions, RegistrationWhileTheRootIsShownChangesNoRowsMeaning) {
    Page bravo("Bravo"), delta("Delta"), alpha("Alpha");
    bravo.texts(2);
    delta.texts(2);
    alpha.texts(2);
    providers::set_entries({});
    ASSERT_EQ(QdOptions_Register(1, bravo.record()), 1);
    ASSERT_EQ(QdOptions_Register(1, delta.record()), 1);
    opt_open();
    ASSERT_EQ(labels(), (Labels{"Bravo", "Delta", "Close"}));

    // The table changes here while the player still sees the old rows.
    ASSERT_EQ(QdOptions_Register(1, alpha.record()), 1); // sorts first
    // Row 0 must open what was drawn there, Bravo, although Alpha now comes first in the table.
    act(0);
    EXPECT_EQ(heading(), "Bravo");
    cancel();
    EXPECT_EQ(labels(), (Labels{"Alpha", "Bravo", "Delta", "Close"}));
    // The cursor follows the entry, not its old number: Bravo has moved from row 0 to row 1.
    EXPECT_EQ(chosen(), 1);
    act(1);
    EXPECT_EQ(heading(), "Bravo");
}

TEST_F(MenuActions, RegistrationWhileAFullRootScreenIsShownKeepsItsLabels) {
    static char names[8][8];
    // Held by pointer so that the pages stay at their addresses while the vector grows.
    std::vector<std::unique_ptr<Page>> pages;
    for (int i = 0; i < 8; i++) {
        snprintf(names[i], sizeof names[i], "p%d", i);
        pages.emplace_back(new Page(names[i]));
        pages.back()->texts(2);
    }
    // Seven rows and "Close"; then an eighth entry sorts first.
    auto open_seven_then_register = [&] {
        // Starts from an empty table each time, so the three rounds do not affect one another.
        providers::set_entries({});
        for (int i = 1; i < 8; i++)
            ASSERT_EQ(QdOptions_Register(1, pages[size_t(i)]->record()), 1);
        opt_open();
        // Eight labels fill the screen. An eighth entry no longer fits beside "Close", so the next
        // drawing shows five entries and "Next".
        ASSERT_EQ(labels(), (Labels{"p1", "p2", "p3", "p4", "p5", "p6", "p7", "Close"}));
        ASSERT_EQ(QdOptions_Register(1, pages[0]->record()), 1);
    };

    open_seven_then_register();
    act(6);
    EXPECT_EQ(heading(), "p7");
    cancel();
    EXPECT_EQ(labels(), (Labels{"p0", "p1", "p2", "p3", "p4", "Next", "Close"}));
    EXPECT_EQ(chosen(), 0) << "p7 is off this screen";

    open_seven_then_register();
    act(5);
    EXPECT_EQ(heading(), "p6");
    cancel();
    EXPECT_EQ(chosen(), 0) << "p6 moved off this screen: not the label now at its index (\"Close\")";

    open_seven_then_register();
    size_t before = modals();
    // Label 7 is "Close" on the screen as drawn; a redrawn one would have only labels 0 to 6.
    EXPECT_EQ(act(7), 0xAA) << "\"Close\" still closes";
    EXPECT_EQ(modals(), before);
}

TEST_F(MenuActions, RegistrationWhileALaterEntryIsOpenKeepsItsPlace) {
    Page first("First"), second("Second"), other("Other");
    first.texts(2);
    second.text("Name").slider("Level");
    other.texts(2);
    Slider fallback(0, {{10, 10}}), own(100, {{200, 4}});
    Group mike("Mike", {&first, &second});
    // Gives field 1 of page 1, Level, its own slider; the group's default would serve it
    // otherwise.
    mike.default_slider(fallback).field_slider(1, 1, own);
    Group charlie("Charlie", {&other});
    charlie.default_slider(fallback);
    providers::set_entries({});
    ASSERT_EQ(QdOptions_Register(1, keys.record()), 1);
    ASSERT_EQ(QdOptions_RegisterGroupEx(1, mike.record(), mike.sliders()), 1);

    // The table is sorted by name, so Mike comes after Keys.
    open_entry(1); // Mike
    act(1);        // Second
    act(1);        // Level
    ASSERT_EQ(active_slider(), own.record());
    ASSERT_EQ(QdOptions_RegisterGroup(1, charlie.record()), 1); // before Mike
    ASSERT_EQ(entries[0].group, charlie.record());

    // Charlie has pushed Mike from place 1 to 2, and place 1 is now Keys. Finding the slider by
    // the old place would give the wrong record.
    EXPECT_EQ(active_slider(), own.record());
    slider.value = 150;
    slider.changed = 1;
    act(1); // Save
    EXPECT_EQ(second.sets, (std::vector<SetCall>{{1, 0, true, "150"}}));
    EXPECT_EQ(menu.view, VIEW_PAGE);
    EXPECT_EQ(heading(), "Second");
    cancel();
    EXPECT_EQ(menu.view, VIEW_SECTIONS);
    EXPECT_EQ(heading(), "Mike");
    EXPECT_EQ(labels(), (Labels{"First", "Second", "Back"}));
    EXPECT_EQ(chosen(), 1);
    cancel();
    EXPECT_EQ(menu.view, VIEW_ROOT);
    EXPECT_EQ(labels(), (Labels{"Charlie", "Keys", "Mike", "Close"}));
    // The root is drawn from the new table, and the cursor finds Mike at its new row.
    EXPECT_EQ(chosen(), 2);
    act(2);
    EXPECT_EQ(heading(), "Mike");
    EXPECT_EQ(labels(), (Labels{"First", "Second", "Back"}));
}
