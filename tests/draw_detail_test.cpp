// Parts of the frame: the fade, the pointer's feedback, headings, values as
// providers report them (long, missing, out of range), and the slider's scale.
#include "draw_support.h"
#include "menu/draw.h"

using namespace tarvel;

using namespace draw_test;

namespace {

class DrawDetail : public DrawFixture {
protected:
    // Opens the slider editor of a group whose fields use `s`, on the text `value`.
    static void edit_slider(const QdOptionsSlider *s, const char *value) {
        static const QdOptionsField field[] = {{"Level", "", 0, nullptr, QD_FIELD_SLIDER | QD_FIELD_FALLBACK}};
        static const QdOptionsPage page[] = {{"level", "Level", "", 1, field, get<EDGES>, set}};
        static QdOptionsGroup group = {"scale", "Scale", "", 1, page, nullptr};
        group.default_slider = s;
        ASSERT_EQ(QdOptions_RegisterGroup(1, &group), 1);
        store(EDGES, 0, value);
        opt_open();
        act(0);
        ASSERT_EQ(active_slider(), s);
    }
};

// ---- fade ----

TEST(DrawTint, ScalesTheAlphaByTheFade) {
    sim::reset();
    struct Case {
        uint32_t colour;
        int32_t fade;
        uint32_t tinted;
    } cases[] = {
        {0xFFEDF8FF, 128, 0x80EDF8FF}, {0xFA101943, 128, 0x7D101943}, {0xFC142C53, 128, 0x7E142C53},
        {0x7F000000, 128, 0x3F000000}, {0xFFEDF8FF, 0, 0x00EDF8FF},   {0xFA101943, 0, 0x00101943},
        {0xFFEDF8FF, 255, 0xFFEDF8FF}, {0xFA101943, 255, 0xFA101943}, {0x00123456, 255, 0x00123456},
    };
    for (const Case &c : cases) {
        game::fade_alpha() = c.fade;
        EXPECT_EQ(tint(c.colour), c.tinted) << std::hex << c.colour << " at " << std::dec << c.fade;
    }
}

// Every colour of a frame, rectangles' and texts' alike.
std::vector<uint32_t> colours() {
    sim::clear_log();
    opt_draw();
    std::vector<uint32_t> out;
    for (const sim::Call &c : sim::calls()) {
        if (c.routine == sim::DRAW_RECT)
            out.insert(out.end(), c.args.begin(), c.args.end());
        else if (c.routine == sim::DRAW_TEXT)
            out.push_back(c.args[1]);
    }
    return out;
}

TEST_F(DrawDetail, EveryColourFadesWithTheModal) {
    open_advanced(3); // the slider editor draws the most kinds of things
    slider.dragging = 1;
    menu.restart_notice = 1;
    sim::set_result(sim::MODAL_HIT_TEST, 2);
    std::vector<uint32_t> full = colours();
    ASSERT_GT(full.size(), 40u);
    for (int32_t fade : {128, 0}) {
        game::fade_alpha() = fade;
        std::vector<uint32_t> faded = colours();
        ASSERT_EQ(faded.size(), full.size());
        for (size_t i = 0; i < full.size(); i++)
            EXPECT_EQ(faded[i], ((full[i] >> 24) * uint32_t(fade) / 255) << 24 | (full[i] & 0xFFFFFF))
                << "colour " << i << " at " << fade;
    }
}

// ---- pointer feedback ----

TEST_F(DrawDetail, HoverCueOncePerChangeOfItem) {
    register_all(); // four rows and "Close": five items
    opt_open();     // row 0 selected
    struct Step {
        int32_t hit;
        int cues;
        int32_t selection;
    } steps[] = {
        {0, 0, 0},               // the selected row itself
        {1, 1, 1},               // onto row 1
        {1, 0, 1},               // still there
        {2, 1, 2},               // row 1 to row 2: one cue
        {-1, 0, -1},             // off every item
        {-7, 0, -1}, {5, 0, -1}, // not below the item count
        {60, 0, -1}, {2, 1, 2},  // back onto an item after none
        {4, 1, 4},               // "Close"
    };
    for (const Step &s : steps) {
        sim::set_result(sim::MODAL_HIT_TEST, uint32_t(s.hit));
        frame();
        EXPECT_EQ(sim::calls_of(sim::HOVER_CUE).size(), size_t(s.cues)) << "hit " << s.hit;
        EXPECT_EQ(game::modal_selection(), s.selection) << "hit " << s.hit;
        EXPECT_EQ(game::modal_pressed(), -1);
    }
}

TEST_F(DrawDetail, HoveredItemIsHighlightedAndNothingElse) {
    register_all();
    opt_open();
    for (int32_t hit : {-1, 5}) {
        sim::set_result(sim::MODAL_HIT_TEST, uint32_t(hit));
        for (const std::string &l : frame())
            EXPECT_EQ(l.find(hex(ROW_LIT)), std::string::npos) << l;
    }
    sim::set_result(sim::MODAL_HIT_TEST, 4); // "Close"
    std::vector<std::string> f = frame();
    EXPECT_EQ(lines(tail(f, 2)), lines(Footer(menu.bottom, {"Close"}, 0)));
}

TEST_F(DrawDetail, CurrentChoiceIsMarkedWhateverThePointer) {
    open_advanced(1); // Speed: Slow, Fast
    struct Case {
        int32_t choice, hit;
        std::vector<bool> lit;
    } cases[] = {
        {1, -1, {false, true}},
        {0, 1, {true, true}},
        {-1, -1, {false, false}},
        {2, -1, {false, false}}, // equal to the option count
        {int32_t(0x80000000), -1, {false, false}},
    };
    for (const Case &c : cases) {
        store_choice(ADVANCED, 1, c.choice);
        sim::set_result(sim::MODAL_HIT_TEST, uint32_t(c.hit));
        std::vector<std::string> f = frame();
        for (int j = 0; j < 2; j++) {
            std::string row =
                Rect(PANEL_X, menu.top + ROW_TOP + ROW_PITCH * j, PANEL_WIDTH, ROW_HEIGHT, ROW_LIT, ROW_LIT);
            bool found = std::find(f.begin(), f.end(), row) != f.end();
            EXPECT_EQ(found, c.lit[size_t(j)]) << "choice " << c.choice << " row " << j;
        }
    }
}

// ---- headings ----

TEST_F(DrawDetail, HeadingNamesTheEntryAndItsSection) {
    static const QdOptionsField fields[] = {{"One", "First", 0, nullptr, 0}, {"Two", "Second", 0, nullptr, 0}};
    static const QdOptionsPage only[] = {{"only", "Only page", "", 2, fields, get<EDGES>, set}};
    static const QdOptionsGroup single = {"single", "Single", "One page", 1, only, nullptr};
    static char long_name[300];
    memset(long_name, 'n', sizeof long_name - 1);
    static const QdOptionsPage wide = {"wide", long_name, "", 2, fields, get<EDGES>, set};
    ASSERT_EQ(QdOptions_RegisterGroup(1, &single), 1);
    ASSERT_EQ(QdOptions_Register(1, &wide), 1);

    auto heading = [] { return text_at(frame(), TEXT_X, menu.top + TITLE_Y); };
    opt_open(); // the long name sorts first: n before s
    act(0);
    ASSERT_EQ(menu.view, VIEW_PAGE);
    // Cut to what the 128-byte heading holds.
    EXPECT_EQ(heading(), Text("tarvel / " + std::string(127 - 9, 'n'), TEXT_X, menu.top + TITLE_Y, LEFT, TEXT_BRIGHT));
    EXPECT_EQ(strlen(menu.title), 127u);

    open_entry(1); // Single: a group of one page goes straight to it
    EXPECT_EQ(heading(), Text("tarvel / Single", TEXT_X, menu.top + TITLE_Y, LEFT, TEXT_BRIGHT));
    act(1);
    ASSERT_EQ(menu.view, VIEW_FIELD);
    EXPECT_EQ(heading(), Text("tarvel / Single", TEXT_X, menu.top + TITLE_Y, LEFT, TEXT_BRIGHT));
    EXPECT_EQ(text_at(frame(), TEXT_X, menu.top + SUBTITLE_Y),
              Text("Second", TEXT_X, menu.top + SUBTITLE_Y, LEFT, TEXT_DIM));

    open_advanced(2);
    EXPECT_EQ(heading(), Text("Beta / Advanced", TEXT_X, menu.top + TITLE_Y, LEFT, TEXT_BRIGHT));
}

// ---- values as providers report them ----

TEST_F(DrawDetail, ValuesAreTakenAsTheyCome) {
    static const char *const options[] = {"first", "second"};
    static const QdOptionsField fields[] = {
        {"noted", "", 0, nullptr, 0},     {"plain", "", 0, nullptr, 0}, {"full", "", 0, nullptr, 0},
        {"long note", "", 0, nullptr, 0}, {"below", "", 2, options, 0}, {"past", "", 2, options, 0},
        {"empty", "", 2, options, 0},
    };
    static const QdOptionsPage page = {"edges", "Edges", "", 7, fields, get<EDGES>, set};
    ASSERT_EQ(QdOptions_Register(1, &page), 1);
    std::string note(200, 'x');
    store(EDGES, 0, "5", "max");
    store(EDGES, 1, "5");
    store(EDGES, 2, "0123456789abcdefghijklmnopqrstuvwxyz"); // fills all 32 bytes, unterminated
    store(EDGES, 3, "v", note.c_str());
    store_choice(EDGES, 4, -1, "n");
    store_choice(EDGES, 5, 2);
    store_choice(EDGES, 6, 1);
    opt_open();
    act(0);
    ASSERT_EQ(menu.view, VIEW_PAGE);

    const int T = 86; // seven rows
    auto value = [&](int row, const std::string &shown) { return Value(shown, row_text_y(T, row)); };
    std::vector<std::string> f = frame();
    EXPECT_EQ(lines(containing(f, " right ")),
              lines({
                  value(0, "5 (max)"),
                  value(1, "5"),
                  value(2, "0123456789abcdefghijklmnopqrstu"),
                  value(3, "v (" + std::string(95 - 3, 'x')), // the 96-byte line holds 95 characters
                  value(4, "- (n)"),
                  value(5, "-"),
                  value(6, "second"),
              }));
    EXPECT_EQ(gets[EDGES], 7) << "one get a row, every frame";

    // A provider that writes nothing: the zeroed record is its first option,
    // or an empty text.
    silent[EDGES] = true;
    f = frame();
    EXPECT_EQ(text_at(f, VALUE_X, row_text_y(T, 0)), value(0, "-"));
    EXPECT_EQ(text_at(f, VALUE_X, row_text_y(T, 4)), value(4, "first"));
}

TEST_F(DrawDetail, EveryFrameReadsTheProviderAgain) {
    open_advanced(2);
    store(ADVANCED, 2, "old");
    const int32_t y = menu.top + BAR_TEXT_Y;
    EXPECT_EQ(text_at(frame(), VALUE_X, y), Value("old", y));
    store(ADVANCED, 2, "new");
    EXPECT_EQ(text_at(frame(), VALUE_X, y), Value("new", y));
    EXPECT_EQ(gets[ADVANCED], 1 + 2) << "once when opened, once a frame";
}

TEST_F(DrawDetail, RegistrationWhileOpenLeavesTheRowsValuesWithTheirLabels) {
    // Sorting first, it moves every slot of the table by one.
    static const QdOptionsField field[] = {{"Ears", "", 0, nullptr, 0}};
    static const QdOptionsPage aardvark = {"aardvark", "Aardvark", "Digs", 1, field, get<EDGES>, set};
    store(EDGES, 0, "long");
    register_all();
    opt_open();
    std::vector<std::string> root = frame();
    ASSERT_EQ(QdOptions_Register(1, &aardvark), 1);
    EXPECT_EQ(lines(frame()), lines(root));
    EXPECT_EQ(gets[EDGES], 0);

    open_entry(2); // Beta, now in slot 2
    ASSERT_EQ(menu.view, VIEW_SECTIONS);
    std::vector<std::string> sections = frame();
    static const QdOptionsPage ant = {"ant", "Ant", "Marches", 1, field, get<EDGES>, set};
    ASSERT_EQ(QdOptions_Register(1, &ant), 1);
    EXPECT_EQ(lines(frame()), lines(sections));
}

// ---- the slider's scale and working value ----

// The ticks and their labels, as "x label" pairs.
std::vector<std::string> scale() {
    std::vector<std::string> out;
    std::vector<sim::Call> calls = sim::calls();
    for (size_t i = 0; i + 1 < calls.size(); i++) {
        const sim::Call &c = calls[i];
        if (c.routine == sim::DRAW_RECT && c.regs.ebx == 1 && c.regs.ecx == 4) {
            EXPECT_EQ(calls[i + 1].routine, sim::DRAW_TEXT);
            EXPECT_EQ(calls[i + 1].regs.edx, c.regs.eax) << "label centred on its tick";
            out.push_back(std::to_string(c.regs.eax) + " " + calls[i + 1].text);
        }
    }
    return out;
}

TEST_F(DrawDetail, ScaleHasATickAndALabelAtEachBandBoundary) {
    using Scale = std::vector<std::string>;
    const QdOptionsBand one[] = {{100, 10, 0}};
    const QdOptionsBand three[] = {{0.001, 10, 0}, {1, 10, 0}, {12345678, 10, 0}};
    const QdOptionsBand five[] = {{1, 4, 0}, {2, 4, 0}, {3, 4, 0}, {4, 4, 0}, {5, 4, 0}};
    const QdOptionsSlider sliders[] = {{0, 1, one}, {-2.5, 3, three}, {0.000123456789, 5, five}};
    const Scale scales[] = {
        {"102 0", "546 100"},
        {"102 -2.5", "250 0.001", "398 1", "546 1.23457e+07"},
        {"102 0.000123457", "190 1", "279 2", "368 3", "457 4", "546 5"},
    };
    for (int i = 0; i < 3; i++) {
        SetUp();
        edit_slider(&sliders[i], "1");
        frame();
        EXPECT_EQ(scale(), scales[i]);
    }
    // The knob of the first boundary of five bands rounds to 191, beside its tick at 190.
    std::vector<std::string> f = frame();
    EXPECT_NE(
        std::find(f.begin(), f.end(),
                  Rect(191 - KNOB_HALF_WIDTH, menu.top + KNOB_Y, 2 * KNOB_HALF_WIDTH + 1, KNOB_HEIGHT, KNOB_A, KNOB_B)),
        f.end());
}

TEST_F(DrawDetail, WorkingValueIsShownWithTwelveDigits) {
    const QdOptionsBand band[] = {{1, 10, 0}, {1e16, 3, 0}};
    const QdOptionsSlider s = {0, 2, band};
    edit_slider(&s, "1e-1");
    const int32_t y = menu.top + BAR_TEXT_Y;
    auto shown = [y] { return text_at(frame(), VALUE_X, y); };
    EXPECT_EQ(shown(), Value("1e-1", y)); // the provider's text
    // The knob held but not moved since loaded: the working value, unmarked.
    auto knob = [&s](int32_t buttons) {
        game::mouse_enabled() = 1;
        game::mouse_x() = slider_x(&s);
        game::mouse_y() = menu.top + TRACK_CENTRE;
        game::mouse_buttons() = buttons;
        opt_slider_mouse(0);
    };
    knob(0);
    knob(1);
    ASSERT_EQ(slider.dragging, 1);
    EXPECT_EQ(shown(), Value("0.1", y, TEXT_GOLD));
    knob(0);
    ASSERT_EQ(slider.dragging, 0);
    opt_slider_key(GAME_KEY_RIGHT);
    EXPECT_EQ(shown(), Value("0.2 *", y, TEXT_GOLD));
    move_slider(1.0 / 3);
    EXPECT_EQ(shown(), Value("0.333333333333 *", y, TEXT_GOLD));
    move_slider(2.5e15);
    EXPECT_EQ(shown(), Value("2.5e+15 *", y, TEXT_GOLD));
    move_slider(9876543210987654.0);
    EXPECT_EQ(shown(), Value("9.87654321099e+15 *", y, TEXT_GOLD));

    // "Use fallback" stored: the provider's value is reloaded and shown again.
    store(EDGES, 0, "0.7");
    act(2);
    EXPECT_EQ(shown(), Value("0.7", y));
}

} // namespace
