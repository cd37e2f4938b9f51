// One frame of each view, call by call: every rectangle and text with its
// place, size, colours and alignment, in the order the game receives them.
#include "draw_support.h"

using namespace draw_test;

namespace {

// Colours that recur in the frames.
const uint32_t BRIGHT = 0xFFEDF8FF, DIM = 0xFFA3BCD8, GOLD = 0xFFFFDC93;
const uint32_t PANEL_A = 0xFA101943, PANEL_B = 0xFA14173A, BAR_A = 0xFD145775, BAR_B = 0xFD102B63;
const uint32_t EVEN = 0xFC142C53, ODD = 0xFC102248, LIT = 0xFF173E5C;
const uint32_t BUTTON = 0xFF193655, BUTTON_LIT = 0xFF265773, BUTTON_B = 0xFF132747;

using DrawFrame = DrawFixture;

TEST_F(DrawFrame, RootWithoutEntries) {
    opt_open();
    const int T = 155; // one row's height for no rows; bottom 325
    EXPECT_EQ(lines(frame()), lines({
        HitTest(),
        ModalFrame(),
        Rect(78, T + 17, 492, 110, PANEL_A, PANEL_B),
        Text("tarvel", 86, T + 22, LEFT, BRIGHT),
        Text("Patch settings", 86, T + 39, LEFT, DIM),
        Rect(78, T + 59, 492, 19, BAR_A, BAR_B),
        Text("Installed patches", 86, T + 61, LEFT, BRIGHT),
        Text("No compatible settings providers are installed.", 86, T + 82, LEFT, DIM),
        Rect(78, 290, 488, 25, BUTTON, BUTTON_B),
        Text("Close", 322, 294, CENTRE, BRIGHT),
    }));
    EXPECT_EQ(game::modal_pressed(), -1);
    EXPECT_EQ(game::modal_selection(), -1);
}

TEST_F(DrawFrame, RootWithEntriesAndTheirValues) {
    register_all();
    opt_open();
    sim::set_result(sim::MODAL_HIT_TEST, 1); // the pointer on Beta
    const int T = 120; // bottom 360
    EXPECT_EQ(lines(frame()), lines({
        HitTest(),
        HoverCue(),
        ModalFrame(),
        Rect(78, T + 17, 492, 180, PANEL_A, PANEL_B),
        Text("tarvel", 86, T + 22, LEFT, BRIGHT),
        Text("Patch settings", 86, T + 39, LEFT, DIM),
        Rect(78, T + 59, 492, 19, BAR_A, BAR_B),
        Text("Installed patches", 86, T + 61, LEFT, BRIGHT),
        Rect(78, T + 79, 492, 22, EVEN, EVEN),
        Text("Alpha", 86, T + 82, LEFT, BRIGHT),
        Text("5 (max)", 562, T + 82, RIGHT, DIM),          // a page of one field: its value
        Rect(78, T + 102, 492, 22, LIT, LIT),
        Text("Beta", 86, T + 105, LEFT, GOLD),
        Text("Two sections", 562, T + 105, RIGHT, DIM),    // a group: its description
        Rect(78, T + 125, 492, 22, EVEN, EVEN),
        Text("Delta", 86, T + 128, LEFT, BRIGHT),
        Text("High", 562, T + 128, RIGHT, DIM),
        Rect(78, T + 148, 492, 22, ODD, ODD),
        Text("Gamma", 86, T + 151, LEFT, BRIGHT),
        Text("Several fields", 562, T + 151, RIGHT, DIM),  // a page of several fields
        Rect(78, 325, 488, 25, BUTTON, BUTTON_B),
        Text("Close", 322, 329, CENTRE, BRIGHT),
    }));
    EXPECT_EQ(game::modal_selection(), 1);
    EXPECT_EQ(gets[ALPHA], 1);
    EXPECT_EQ(gets[DELTA], 1);
    EXPECT_EQ(gets[GAMMA], 0);
}

TEST_F(DrawFrame, Sections) {
    register_all();
    open_entry(1);
    const int T = 143; // bottom 337
    EXPECT_EQ(lines(frame()), lines({
        HitTest(),
        ModalFrame(),
        Rect(78, T + 17, 492, 134, PANEL_A, PANEL_B),
        Text("tarvel / Beta", 86, T + 22, LEFT, BRIGHT),
        Text("Two sections", 86, T + 39, LEFT, DIM),
        Rect(78, T + 59, 492, 19, BAR_A, BAR_B),
        Text("Sections", 86, T + 61, LEFT, BRIGHT),
        Rect(78, T + 79, 492, 22, EVEN, EVEN),
        Text("General", 86, T + 82, LEFT, BRIGHT),
        Text("Auto", 562, T + 82, RIGHT, DIM),
        Rect(78, T + 102, 492, 22, ODD, ODD),
        Text("Advanced", 86, T + 105, LEFT, BRIGHT),
        Text("Advanced things", 562, T + 105, RIGHT, DIM),
        Rect(78, 302, 488, 25, BUTTON, BUTTON_B),
        Text("Back", 322, 306, CENTRE, BRIGHT),
    }));
    EXPECT_EQ(gets[GENERAL], 1);
    EXPECT_EQ(gets[ADVANCED], 0);
}

TEST_F(DrawFrame, Page) {
    open_advanced();
    const int T = 120; // bottom 360
    EXPECT_EQ(lines(frame()), lines({
        HitTest(),
        ModalFrame(),
        Rect(78, T + 17, 492, 180, PANEL_A, PANEL_B),
        Text("Beta / Advanced", 86, T + 22, LEFT, BRIGHT),
        Text("Advanced things", 86, T + 39, LEFT, DIM),
        Rect(78, T + 59, 492, 19, BAR_A, BAR_B),
        Text("Settings", 86, T + 61, LEFT, BRIGHT),
        Rect(78, T + 79, 492, 22, EVEN, EVEN),
        Text("Label", 86, T + 82, LEFT, BRIGHT),
        Text("abc", 562, T + 82, RIGHT, DIM),
        Rect(78, T + 102, 492, 22, ODD, ODD),
        Text("Speed", 86, T + 105, LEFT, BRIGHT),
        Text("Fast", 562, T + 105, RIGHT, DIM),
        Rect(78, T + 125, 492, 22, EVEN, EVEN),
        Text("Path", 86, T + 128, LEFT, BRIGHT),
        Text("-", 562, T + 128, RIGHT, DIM),               // empty text
        Rect(78, T + 148, 492, 22, ODD, ODD),
        Text("Volume", 86, T + 151, LEFT, BRIGHT),
        Text("40", 562, T + 151, RIGHT, DIM),
        Rect(78, 325, 488, 25, BUTTON, BUTTON_B),
        Text("Back", 322, 329, CENTRE, BRIGHT),
    }));
    EXPECT_EQ(std::vector<int>(gets, gets + PAGE_IDS), (std::vector<int>{0, 0, 4, 0, 0, 0}));
}

TEST_F(DrawFrame, ChoiceList) {
    open_advanced(1); // Speed, currently Fast
    const int T = 143;
    gets[ADVANCED] = 0;
    EXPECT_EQ(lines(frame()), lines({
        HitTest(),
        ModalFrame(),
        Rect(78, T + 17, 492, 134, PANEL_A, PANEL_B),
        Text("Beta / Advanced", 86, T + 22, LEFT, BRIGHT),
        Text("How fast", 86, T + 39, LEFT, DIM),
        Rect(78, T + 59, 492, 19, BAR_A, BAR_B),
        Text("Speed", 86, T + 61, LEFT, BRIGHT),
        Rect(78, T + 79, 492, 22, EVEN, EVEN),
        Text("Slow", 86, T + 82, LEFT, BRIGHT),
        Rect(78, T + 102, 492, 22, LIT, LIT),              // the current choice
        Text("Fast", 86, T + 105, LEFT, GOLD),
        Rect(78, 302, 488, 25, BUTTON, BUTTON_B),
        Text("Back", 322, 306, CENTRE, BRIGHT),
    }));
    EXPECT_EQ(gets[ADVANCED], 1);
}

TEST_F(DrawFrame, TextField) {
    open_advanced(2); // Path, with a fallback
    store(ADVANCED, 2, "C:\\games");
    const int T = 143;
    EXPECT_EQ(lines(frame()), lines({
        HitTest(),
        ModalFrame(),
        Rect(78, T + 17, 492, 134, PANEL_A, PANEL_B),
        Text("Beta / Advanced", 86, T + 22, LEFT, BRIGHT),
        Text("Where to look", 86, T + 39, LEFT, DIM),
        Rect(78, T + 59, 492, 19, BAR_A, BAR_B),
        Text("Path", 86, T + 61, LEFT, BRIGHT),
        Text("C:\\games", 562, T + 61, RIGHT, DIM),        // the value, at the end of the bar
        Rect(78, T + 79, 492, 22, EVEN, EVEN),
        Text("Edit value", 86, T + 82, LEFT, BRIGHT),
        Rect(78, T + 102, 492, 22, ODD, ODD),
        Text("Use fallback", 86, T + 105, LEFT, BRIGHT),
        Rect(78, 302, 488, 25, BUTTON, BUTTON_B),
        Text("Back", 322, 306, CENTRE, BRIGHT),
    }));
}

// The slider editor of Volume (0 to 100 in 10 steps, stored 40): its panel
// is 43 pixels taller, top 133 and bottom 347, with three footer buttons.
const int S = 133;

std::vector<std::string> slider_heading() {
    return {
        Rect(78, S + 17, 492, 154, PANEL_A, PANEL_B),
        Text("Beta / Advanced", 86, S + 22, LEFT, BRIGHT),
        Text("How loud", 86, S + 39, LEFT, DIM),
        Rect(78, S + 59, 492, 19, BAR_A, BAR_B),
        Text("Volume", 86, S + 61, LEFT, BRIGHT),
    };
}

std::vector<std::string> slider_footer(int32_t lit) {
    const char *labels[] = {"Save", "Use fallback", "Back"};
    std::vector<std::string> out;
    for (int k = 0; k < 3; k++) {
        out.push_back(Rect(78 + 164 * k, 312, 160, 25, k + 1 == lit ? BUTTON_LIT : BUTTON, BUTTON_B));
        out.push_back(Text(labels[k], 158 + 164 * k, 316, CENTRE, k + 1 == lit ? GOLD : BRIGHT));
    }
    return out;
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(DrawFrame, SliderEditorWithTheStoredValue) {
    open_advanced(3);
    EXPECT_EQ(lines(frame()), lines(std::vector<std::string>{HitTest(), ModalFrame()} + slider_heading() + std::vector<std::string>{
        Rect(78, S + 81, 492, 28, EVEN, ODD),
        Rect(102, S + 89, 444, 8, 0xFF091129, 0xFF244973),   // track
        Rect(102, S + 91, 178, 4, 0xFF72E6E8, 0xFF2587A8),   // filled up to the knob at 280
        Rect(102, S + 98, 1, 4, DIM, DIM),
        Text("0", 102, S + 108, CENTRE, DIM),
        Rect(546, S + 98, 1, 4, DIM, DIM),
        Text("100", 546, S + 108, CENTRE, DIM),
        Rect(275, S + 84, 11, 18, 0xFF82F7FF, 0xFF287B9A),   // knob
        Rect(279, S + 87, 3, 12, BRIGHT, 0xFF72E6E8),
        Text("Drag the slider or use Left / Right", 86, S + 126, LEFT, DIM),
        Text("40", 562, S + 61, RIGHT, DIM),                 // the provider's value
    } + slider_footer(-1)));
}

TEST_F(DrawFrame, SliderEditorWithAChangedValue) {
    open_advanced(3);
    opt_slider_key(game::KEY_RIGHT);
    sim::set_result(sim::MODAL_HIT_TEST, 1); // on "Save", already the modal's selection: no cue
    EXPECT_EQ(lines(frame()), lines(std::vector<std::string>{HitTest(), ModalFrame()} + slider_heading() + std::vector<std::string>{
        Rect(78, S + 81, 492, 28, EVEN, ODD),
        Rect(102, S + 89, 444, 8, 0xFF091129, 0xFF244973),
        Rect(102, S + 91, 222, 4, 0xFF72E6E8, 0xFF2587A8),
        Rect(102, S + 98, 1, 4, DIM, DIM),
        Text("0", 102, S + 108, CENTRE, DIM),
        Rect(546, S + 98, 1, 4, DIM, DIM),
        Text("100", 546, S + 108, CENTRE, DIM),
        Rect(319, S + 84, 11, 18, 0xFF82F7FF, 0xFF287B9A),
        Rect(323, S + 87, 3, 12, BRIGHT, 0xFF72E6E8),
        Text("Drag the slider or use Left / Right", 86, S + 126, LEFT, DIM),
        Text("50 *", 562, S + 61, RIGHT, GOLD),              // the working value, marked
    } + slider_footer(1)));
}

TEST_F(DrawFrame, SliderEditorWhileTheKnobIsHeld) {
    open_advanced(3);
    game::mouse_x() = 280;
    game::mouse_y() = S + 93;
    game::mouse_buttons() = 1;
    ASSERT_EQ(opt_slider_mouse(0), 0);
    EXPECT_EQ(lines(frame()), lines(std::vector<std::string>{HitTest(), ModalFrame()} + slider_heading() + std::vector<std::string>{
        Rect(78, S + 81, 492, 28, EVEN, ODD),
        Rect(102, S + 89, 444, 8, 0xFF091129, 0xFF244973),
        Rect(102, S + 91, 178, 4, 0xFF72E6E8, 0xFF2587A8),
        Rect(102, S + 98, 1, 4, DIM, DIM),
        Text("0", 102, S + 108, CENTRE, DIM),
        Rect(546, S + 98, 1, 4, DIM, DIM),
        Text("100", 546, S + 108, CENTRE, DIM),
        Rect(275, S + 84, 11, 18, GOLD, 0xFF287B9A),         // held
        Rect(279, S + 87, 3, 12, BRIGHT, 0xFF72E6E8),
        Text("Drag the slider or use Left / Right", 86, S + 126, LEFT, DIM),
        Text("40", 562, S + 61, RIGHT, GOLD),                // working value, not yet changed
    } + slider_footer(-1)));
}

TEST_F(DrawFrame, MessageLineUnderTheRows) {
    struct Case {
        const char *name;
        int32_t field; // -1: the page view of four fields
        const char *error;
        int32_t notice;
        std::vector<std::string> lines; // between the body and the footer
    } cases[] = {
        {"error in the page view", -1, "Could not save settings.", 0,
         {Text("Could not save settings.", 86, 120 + 173, LEFT, 0xFFFF9090)}},
        {"notice in the page view", -1, nullptr, 1,
         {Rect(78, 120 + 171, 492, 21, 0xFF513D26, 0xFF35261C),
          Text("Settings saved. Restart the game to apply.", 86, 120 + 173, LEFT, GOLD)}},
        {"error over the notice", -1, "Invalid value. Check the allowed range.", 1,
         {Text("Invalid value. Check the allowed range.", 86, 120 + 173, LEFT, 0xFFFF9090)}},
        {"error in the slider editor", 3, "Could not save settings.", 0,
         {Text("Could not save settings.", 86, S + 144, LEFT, 0xFFFF9090)}},
        {"notice in the slider editor", 3, nullptr, 1,
         {Rect(78, S + 142, 492, 21, 0xFF513D26, 0xFF35261C),
          Text("Settings saved. Restart the game to apply.", 86, S + 144, LEFT, GOLD)}},
        {"error in the choice list", 1, "Could not save settings.", 0,
         {Text("Could not save settings.", 86, 143 + 127, LEFT, 0xFFFF9090)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        open_advanced(c.field);
        std::vector<std::string> before = frame();
        menu.error = c.error;
        menu.restart_notice = c.notice;
        std::vector<std::string> after = frame();
        // The same frame with the message inserted before the footer buttons.
        size_t footer = size_t(2 * (menu.button_count - menu.body_count));
        std::vector<std::string> expected(before.begin(), before.end() - footer);
        expected = expected + c.lines + tail(before, footer);
        EXPECT_EQ(lines(after), lines(expected));
    }
}

TEST_F(DrawFrame, RestartNoticeStaysAfterTheSliderSaveWentUp) {
    open_advanced(3);
    set_status = QD_SET_SAVED_RESTART;
    opt_slider_key(game::KEY_RIGHT);
    act(1); // Save: goes up to the page view
    ASSERT_EQ(menu.view, VIEW_PAGE);
    EXPECT_EQ(lines(tail(frame(), 4)), lines({
        Rect(78, 120 + 171, 492, 21, 0xFF513D26, 0xFF35261C),
        Text("Settings saved. Restart the game to apply.", 86, 120 + 173, LEFT, GOLD),
        Rect(78, 325, 488, 25, BUTTON, BUTTON_B),
        Text("Back", 322, 329, CENTRE, BRIGHT),
    }));
}

} // namespace
