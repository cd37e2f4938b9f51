// One frame of each view, call by call: every rectangle and text with its
// place, size, colours and alignment, in the order the game receives them.
#include "draw_support.h"

using namespace tarvel;

using namespace draw_test;

namespace {

using DrawFrame = DrawFixture;

// The message line under `rows` body rows: an error, or the restart notice on its band.
int32_t message_y(int32_t top, int32_t rows) { return top + ROW_TOP + ROW_PITCH * rows + MESSAGE_DY; }
Lines Error(const std::string &message, int32_t y) { return {Text(message, TEXT_X, y, LEFT, TEXT_ERROR)}; }
Lines Notice(int32_t y) {
    return {Rect(PANEL_X, y + NOTICE_DY, PANEL_WIDTH, NOTICE_HEIGHT, NOTICE_A, NOTICE_B),
            Text("Settings saved. Restart the game to apply.", TEXT_X, y, LEFT, TEXT_GOLD)};
}

TEST_F(DrawFrame, RootWithoutEntries) {
    opt_open();
    const int T = 155; // one row's height for no rows; bottom 325
    EXPECT_EQ(
        lines(frame()),
        lines(Lines{HitTest(), ModalFrame()} + Heading(T, 325, "tarvel", "Patch settings", "Installed patches") +
              Lines{Text("No compatible settings providers are installed.", TEXT_X, row_text_y(T, 0), LEFT, TEXT_DIM)} +
              Footer(325, {"Close"})));
    EXPECT_EQ(game::modal_pressed(), -1);
    EXPECT_EQ(game::modal_selection(), -1);
}

TEST_F(DrawFrame, RootWithEntriesAndTheirValues) {
    register_all();
    opt_open();
    sim::set_result(sim::MODAL_HIT_TEST, 1); // the pointer on Beta
    const int T = 120;                       // bottom 360
    EXPECT_EQ(lines(frame()),
              lines(Lines{HitTest(), HoverCue(), ModalFrame()} +
                    Heading(T, 360, "tarvel", "Patch settings", "Installed patches") +
                    ValueRow(T, 0, ROW_EVEN, "Alpha", "5 (max)") +               // a page of one field: its value
                    ValueRow(T, 1, ROW_LIT, "Beta", "Two sections", TEXT_GOLD) + // a group: its description
                    ValueRow(T, 2, ROW_EVEN, "Delta", "High") +
                    ValueRow(T, 3, ROW_ODD, "Gamma", "Several fields") + // a page of several fields
                    Footer(360, {"Close"})));
    EXPECT_EQ(game::modal_selection(), 1);
    EXPECT_EQ(gets[ALPHA], 1);
    EXPECT_EQ(gets[DELTA], 1);
    EXPECT_EQ(gets[GAMMA], 0);
}

TEST_F(DrawFrame, Sections) {
    register_all();
    open_entry(1);
    const int T = 143; // bottom 337
    EXPECT_EQ(lines(frame()),
              lines(Lines{HitTest(), ModalFrame()} + Heading(T, 337, "tarvel / Beta", "Two sections", "Sections") +
                    ValueRow(T, 0, ROW_EVEN, "General", "Auto") +
                    ValueRow(T, 1, ROW_ODD, "Advanced", "Advanced things") + Footer(337, {"Back"})));
    EXPECT_EQ(gets[GENERAL], 1);
    EXPECT_EQ(gets[ADVANCED], 0);
}

TEST_F(DrawFrame, Page) {
    open_advanced();
    const int T = 120; // bottom 360
    EXPECT_EQ(lines(frame()),
              lines(Lines{HitTest(), ModalFrame()} + Heading(T, 360, "Beta / Advanced", "Advanced things", "Settings") +
                    ValueRow(T, 0, ROW_EVEN, "Label", "abc") + ValueRow(T, 1, ROW_ODD, "Speed", "Fast") +
                    ValueRow(T, 2, ROW_EVEN, "Path", "-") + // empty text
                    ValueRow(T, 3, ROW_ODD, "Volume", "40") + Footer(360, {"Back"})));
    EXPECT_EQ(std::vector<int>(gets, gets + PAGE_IDS), (std::vector<int>{0, 0, 4, 0, 0, 0}));
}

TEST_F(DrawFrame, ChoiceList) {
    open_advanced(1);  // Speed, currently Fast
    const int T = 143; // bottom 337
    gets[ADVANCED] = 0;
    EXPECT_EQ(lines(frame()),
              lines(Lines{HitTest(), ModalFrame()} + Heading(T, 337, "Beta / Advanced", "How fast", "Speed") +
                    Row(T, 0, ROW_EVEN, "Slow") + Row(T, 1, ROW_LIT, "Fast", TEXT_GOLD) + // the current choice
                    Footer(337, {"Back"})));
    EXPECT_EQ(gets[ADVANCED], 1);
}

TEST_F(DrawFrame, TextField) {
    open_advanced(2); // Path, with a fallback
    store(ADVANCED, 2, "C:\\games");
    const int T = 143; // bottom 337
    EXPECT_EQ(lines(frame()),
              lines(Lines{HitTest(), ModalFrame()} + Heading(T, 337, "Beta / Advanced", "Where to look", "Path") +
                    Lines{Value("C:\\games", T + BAR_TEXT_Y)} + // the value, at the end of the bar
                    Row(T, 0, ROW_EVEN, "Edit value") + Row(T, 1, ROW_ODD, "Use fallback") + Footer(337, {"Back"})));
}

// The slider editor of Volume (0 to 100 in 10 steps, stored 40): its panel
// is taller than one row's, top 133 and bottom 347, with three footer buttons.
const int S = 133, S_BOTTOM = 347;

Lines slider_heading() { return Heading(S, S_BOTTOM, "Beta / Advanced", "How loud", "Volume"); }

Lines slider_footer(int lit) { return Footer(S_BOTTOM, {"Save", "Use fallback", "Back"}, lit); }

// The track of Volume's scale with the knob centred on x `knob`, then the
// hint and the value at the end of the bar.
Lines volume_block(int32_t knob, uint32_t knob_colour, const std::string &value) {
    return {
        Rect(PANEL_X, S + SLIDER_BAND_Y, PANEL_WIDTH, SLIDER_BAND_HEIGHT, ROW_EVEN, ROW_ODD),
        Rect(TRACK_LEFT, S + TRACK_Y, TRACK_WIDTH, TRACK_HEIGHT, TRACK_A, TRACK_B),
        Rect(TRACK_LEFT, S + TRACK_FILL_Y, knob - TRACK_LEFT, TRACK_FILL_HEIGHT, TRACK_FILL_A, TRACK_FILL_B),
        Rect(TRACK_LEFT, S + TICK_Y, 1, TICK_HEIGHT, TEXT_DIM, TEXT_DIM),
        Text("0", TRACK_LEFT, S + SCALE_Y, CENTRE, TEXT_DIM),
        Rect(TRACK_RIGHT, S + TICK_Y, 1, TICK_HEIGHT, TEXT_DIM, TEXT_DIM),
        Text("100", TRACK_RIGHT, S + SCALE_Y, CENTRE, TEXT_DIM),
        Rect(knob - KNOB_HALF_WIDTH, S + KNOB_Y, 2 * KNOB_HALF_WIDTH + 1, KNOB_HEIGHT, knob_colour, KNOB_B),
        Rect(knob - 1, S + KNOB_LINE_Y, 3, KNOB_LINE_HEIGHT, TEXT_BRIGHT, TRACK_FILL_A),
        Text("Drag the slider or use Left / Right", TEXT_X, S + HINT_Y, LEFT, TEXT_DIM),
        value,
    };
}

TEST_F(DrawFrame, SliderEditorWithTheStoredValue) {
    open_advanced(3);
    EXPECT_EQ(lines(frame()), lines(Lines{HitTest(), ModalFrame()} + slider_heading() +
                                    volume_block(280, KNOB_A, Value("40", S + BAR_TEXT_Y)) + // the provider's value
                                    slider_footer(-1)));
}

TEST_F(DrawFrame, SliderEditorWithAChangedValue) {
    open_advanced(3);
    opt_slider_key(GAME_KEY_RIGHT);
    sim::set_result(sim::MODAL_HIT_TEST, 1); // on "Save", already the modal's selection: no cue
    EXPECT_EQ(lines(frame()),
              lines(Lines{HitTest(), ModalFrame()} + slider_heading() +
                    volume_block(324, KNOB_A, Value("50 *", S + BAR_TEXT_Y, TEXT_GOLD)) + // the working value, marked
                    slider_footer(0)));
}

TEST_F(DrawFrame, SliderEditorWhileTheKnobIsHeld) {
    open_advanced(3);
    game::mouse_x() = 280;
    game::mouse_y() = S + TRACK_CENTRE;
    game::mouse_buttons() = 1;
    ASSERT_EQ(opt_slider_mouse(0), 0);
    EXPECT_EQ(lines(frame()),
              lines(Lines{HitTest(), ModalFrame()} + slider_heading() +
                    volume_block(280, TEXT_GOLD, Value("40", S + BAR_TEXT_Y, TEXT_GOLD)) + // held, not yet changed
                    slider_footer(-1)));
}

TEST_F(DrawFrame, MessageLineUnderTheRows) {
    struct Case {
        const char *name;
        int32_t field; // -1: the page view of four fields
        const char *error;
        int32_t notice;
        Lines lines; // between the body and the footer
    } cases[] = {
        {"error in the page view", -1, "Could not save settings.", 0,
         Error("Could not save settings.", message_y(120, 4))},
        {"notice in the page view", -1, nullptr, 1, Notice(message_y(120, 4))},
        {"error over the notice", -1, "Invalid value. Check the allowed range.", 1,
         Error("Invalid value. Check the allowed range.", message_y(120, 4))},
        {"error in the slider editor", 3, "Could not save settings.", 0,
         Error("Could not save settings.", S + SLIDER_MESSAGE_Y)},
        {"notice in the slider editor", 3, nullptr, 1, Notice(S + SLIDER_MESSAGE_Y)},
        {"error in the choice list", 1, "Could not save settings.", 0,
         Error("Could not save settings.", message_y(143, 2))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        open_advanced(c.field);
        Lines before = frame();
        menu.error = c.error;
        menu.restart_notice = c.notice;
        Lines after = frame();
        // The same frame with the message inserted before the footer buttons.
        size_t footer = size_t(2 * (menu.label_count - menu.body_count));
        Lines expected(before.begin(), before.end() - footer);
        expected = expected + c.lines + tail(before, footer);
        EXPECT_EQ(lines(after), lines(expected));
    }
}

TEST_F(DrawFrame, RestartNoticeStaysAfterTheSliderSaveWentUp) {
    open_advanced(3);
    set_status = QD_SET_SAVED_RESTART;
    opt_slider_key(GAME_KEY_RIGHT);
    act(1); // Save: goes up to the page view
    ASSERT_EQ(menu.view, VIEW_PAGE);
    EXPECT_EQ(lines(tail(frame(), 4)), lines(Notice(message_y(120, 4)) + Footer(360, {"Back"})));
}

} // namespace
