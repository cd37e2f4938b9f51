// The slider editor worked with the Left and Right keys and the mouse.
#include <gtest/gtest.h>
#include "menu/slider.h"
#include "menu/state.h"
#include "bridge/game.h"
#include "sim/sim.h"

using namespace tarvel;

namespace {

// Drives the slider editor's key handler, opt_slider_key, and mouse handler, opt_slider_mouse, and
// checks the state they leave behind. Both work on the global records menu and slider, which
// edit() fills as if a field's editor had just been opened; mouse() then sets the simulated
// pointer and runs one pass. Order matters in the mouse tests, because slider.left_down and
// slider.dragging carry over from one pass to the next. A handler's return value tells whether the
// input was taken: 1 for a taken key, 0 for a taken mouse result, which otherwise comes back as it
// was passed in.
const QdOptionsBand ONE_BAND[] = {{100.0, 10, 0}};
// Lowest value, number of bands, bands. The single band ends at 100 and has 10 steps, so a step is
// 10.
const QdOptionsSlider PERCENT = {0.0, 1, ONE_BAND};
const QdOptionsBand TWO_BANDS[] = {{1.0, 10, 0}, {10.0, 9, 0}};
// Steps of 0.1 from 0 to 1, then 9 steps of 1 up to 10. Both bands get half of the track, so the
// value 1 sits in its middle.
const QdOptionsSlider FINE_COARSE = {0.0, 2, TWO_BANDS};

// The page's callbacks ignore their arguments; edit() writes the start value straight into
// slider.value instead.
int get_nothing(qd_int32, QdOptionsValue *) { return 0; }
qd_int32 set_nothing(qd_int32, qd_int32, const char *) { return 0; }

const QdOptionsField SLIDER_FIELD[] = {{"Volume", "How loud", 0, nullptr, QD_FIELD_SLIDER}};
const QdOptionsPage SLIDER_PAGE[] = {{"sound", "Sound", "", 1, SLIDER_FIELD, get_nothing, set_nothing}};

// The slider editor's centre line with the editor's panel top of 133,
// written out so that a track moved in the layout shows here.
const int32_t TOP = 133;
// 226. Presses up to 12 pixels above or below it hit the track and 13 miss; the knob is lower,
// taking a press 9 pixels away but not one 10 below.
const int32_t LINE_Y = TOP + 93;

class SliderInput : public ::testing::Test {
protected:
    // A member rather than a local of edit(), because menu.entry keeps a pointer to it for the
    // rest of the test.
    QdOptionsGroup group = {"audio", "Audio", "", 1, SLIDER_PAGE, nullptr};

    // menu and slider are globals that outlive a test, so both start afresh here. The mouse must
    // be enabled, or opt_slider_mouse would pass everything through.
    void SetUp() override {
        sim::reset();
        menu = MenuState();
        slider = SliderState();
        game::mouse_enabled() = 1;
    }

    // Opens the editor of a slider field directly in the state record, the
    // way the field view leaves it.
    void edit(const QdOptionsSlider *s, double value) {
        group.default_slider = s;
        menu.entry = OptionsEntry{"audio", "Audio", "", nullptr, &group, nullptr};
        menu.page = &SLIDER_PAGE[0];
        menu.field = 0;
        menu.view = VIEW_FIELD;
        menu.top = TOP;
        // left_down and dragging are left alone, so a loop that mixes edit() with mouse passes has
        // to clear them itself.
        slider.value = value;
        slider.changed = 0;
        ASSERT_EQ(active_slider(), s);
    }

    // One pass of the game's menu mouse handling with the pointer at x, y.
    int32_t mouse(int32_t x, int32_t y, bool left, int32_t result = 0) {
        game::mouse_x() = x;
        game::mouse_y() = y;
        game::mouse_buttons() = left ? 0x11 : 0x10; // other buttons' bits are not the left one
        // The argument is the menu's own result for this pass. 13 is the activation code of a
        // click; the other numbers in the tests stand for results that must come back unchanged.
        return opt_slider_mouse(result);
    }
};

// A key goes to the neighbouring step instead of adding a step's width: from 45, Right gives 50
// and Left gives 40, not 55 and 35. At the ends the value stays, but the key is still taken.
TEST_F(SliderInput, ArrowKeysMoveOneStepAcrossBands) {
    struct Case {
        const QdOptionsSlider *slider;
        double from;
        int32_t key;
        double to;
    } cases[] = {
        {&PERCENT, 40, GAME_KEY_RIGHT, 50},    {&PERCENT, 40, GAME_KEY_LEFT, 30},
        {&PERCENT, 45, GAME_KEY_RIGHT, 50},    {&PERCENT, 45, GAME_KEY_LEFT, 40},
        {&PERCENT, 0, GAME_KEY_LEFT, 0},       {&PERCENT, 100, GAME_KEY_RIGHT, 100},
        {&FINE_COARSE, 1, GAME_KEY_RIGHT, 2}, // a boundary belongs to the band the key points into
        {&FINE_COARSE, 1, GAME_KEY_LEFT, 0.9}, {&FINE_COARSE, 0, GAME_KEY_RIGHT, 0.1},
        {&FINE_COARSE, 2, GAME_KEY_LEFT, 1},   {&FINE_COARSE, 10, GAME_KEY_RIGHT, 10},
        {&FINE_COARSE, 5.5, GAME_KEY_LEFT, 5}, {&FINE_COARSE, 0.95, GAME_KEY_RIGHT, 1},
    };
    for (const Case &c : cases) {
        edit(c.slider, c.from);
        EXPECT_EQ(opt_slider_key(c.key), 1) << c.from << " key " << c.key;
        EXPECT_EQ(slider.value, c.to) << c.from << " key " << c.key;
        EXPECT_EQ(slider.changed, 1) << "even when the value stays at an end";
    }
}

TEST_F(SliderInput, KeysWalkEveryStepBothWays) {
    // Steps computed with rounding error (0.30000000000000004 and the like)
    // still count as on their step: each press reaches exactly the next one.
    edit(&FINE_COARSE, 0);
    const double up[] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    for (double expected : up) {
        opt_slider_key(GAME_KEY_RIGHT);
        ASSERT_EQ(slider.value, expected);
    }
    // up[18] is 10, where the walk up ended, so the first Left must give up[17], which is 9. Index
    // -1 stands for the lower end, 0, which is not in the table.
    for (int i = 17; i >= -1; i--) {
        opt_slider_key(GAME_KEY_LEFT);
        ASSERT_EQ(slider.value, i >= 0 ? up[i] : 0.0);
    }
    edit(&FINE_COARSE, 0.30000000000000004);
    opt_slider_key(GAME_KEY_RIGHT);
    EXPECT_EQ(slider.value, 0.4);
    // Taken literally, this value is a hair above 0.3, and Left would stop at 0.3 instead of going
    // on to 0.2.
    edit(&FINE_COARSE, 0.30000000000000004);
    opt_slider_key(GAME_KEY_LEFT);
    EXPECT_EQ(slider.value, 0.2);
}

TEST_F(SliderInput, OtherKeysAndOtherViewsPassThrough) {
    edit(&PERCENT, 40);
    for (int32_t key : std::initializer_list<int32_t>{GAME_KEY_ENTER, GAME_KEY_ESCAPE, 0x4800, 0x5000, 0x4b, 'a'}) {
        EXPECT_EQ(opt_slider_key(key), 0) << key;
        EXPECT_EQ(slider.value, 40.0);
        EXPECT_EQ(slider.changed, 0);
    }
    // Field and slider stay in place; the view alone makes the handler give the key back.
    menu.view = VIEW_PAGE;
    EXPECT_EQ(opt_slider_key(GAME_KEY_RIGHT), 0);
    EXPECT_EQ(slider.value, 40.0);
}

TEST_F(SliderInput, DragSwallowsEveryKeyButEscape) {
    edit(&PERCENT, 40);
    slider.dragging = 1;
    for (int32_t key : std::initializer_list<int32_t>{GAME_KEY_LEFT, GAME_KEY_RIGHT, GAME_KEY_ENTER, 'a'})
        EXPECT_EQ(opt_slider_key(key), 1) << key;
    EXPECT_EQ(slider.value, 40.0);
    EXPECT_EQ(slider.changed, 0);
    // Escape is left to the caller even during a drag, so the editor can still be closed.
    EXPECT_EQ(opt_slider_key(GAME_KEY_ESCAPE), 0);
    // A drag that outlived its editor does not hold the other views' keys.
    menu.view = VIEW_PAGE;
    EXPECT_EQ(opt_slider_key(GAME_KEY_ENTER), 0);
}

TEST_F(SliderInput, GrabbedKnobFollowsThePointerAtItsOffset) {
    edit(&PERCENT, 40); // knob at 280
    // The knob is at 102 + 444 * 0.4 = 279.6, rounded to 280, so a press at 283 grabs it 3 pixels
    // to the right of its centre.
    EXPECT_EQ(mouse(283, LINE_Y + 9, true), 0);
    EXPECT_EQ(slider.dragging, 1);
    EXPECT_EQ(slider.grab_offset, 3);
    EXPECT_EQ(slider.value, 40.0) << "grabbing does not move the knob";
    EXPECT_EQ(slider.changed, 0);

    EXPECT_EQ(mouse(327, 400, true), 0); // the pointer may leave the track while dragging
    EXPECT_EQ(slider.value, 50.0);       // the step under 324
    EXPECT_EQ(slider.changed, 1);
    // Positions beyond the track are held to its ends instead of ending the drag.
    EXPECT_EQ(mouse(900, 0, true), 0);
    EXPECT_EQ(slider.value, 100.0);
    EXPECT_EQ(mouse(-900, 0, true), 0);
    EXPECT_EQ(slider.value, 0.0);
    // Movement seen with the release still counts; then the drag is over.
    EXPECT_EQ(mouse(303, LINE_Y, false, 13), 0);
    // 303 less the offset of 3 is 300, or step 4.46, which rounds to 4. Without the offset it
    // would be step 4.53 and the value 50.
    EXPECT_EQ(slider.value, 40.0);
    EXPECT_EQ(slider.dragging, 0);
    EXPECT_EQ(mouse(303, LINE_Y, false, 7), 7);
}

TEST_F(SliderInput, PressAndReleaseOnTheKnobChangesNothing) {
    edit(&PERCENT, 40);
    EXPECT_EQ(mouse(275, LINE_Y - 9, true), 0);
    EXPECT_EQ(mouse(275, LINE_Y - 9, false), 0);
    EXPECT_EQ(mouse(275, LINE_Y - 9, false, 13), 0) << "the activation of the click is taken too";
    EXPECT_EQ(slider.value, 40.0);
    EXPECT_EQ(slider.changed, 0);
    EXPECT_EQ(slider.dragging, 0);
}

TEST_F(SliderInput, KnobBetweenStepsStaysUntilThePointerMoves) {
    edit(&FINE_COARSE, 5.5); // knob at 435
    // Placing the knob at 435 would give 6, since step 4.5 of the upper band rounds up. The value
    // must stay 5.5 because the pointer has not moved since the grab.
    EXPECT_EQ(mouse(435, LINE_Y, true), 0);
    EXPECT_EQ(slider.value, 5.5);
    EXPECT_EQ(mouse(435, LINE_Y, true), 0);
    EXPECT_EQ(slider.value, 5.5) << "no movement, no snapping";
    EXPECT_EQ(mouse(434, LINE_Y, true), 0);
    // 434 is 110 pixels into the upper band's 222: 110 / 222 * 9 = 4.46, so step 4, which is 1 + 4
    // = 5.
    EXPECT_EQ(slider.value, 5.0);
    EXPECT_EQ(mouse(435, LINE_Y, true), 0);
    EXPECT_EQ(slider.value, 6.0);
}

TEST_F(SliderInput, PressOnTheTrackJumpsToTheStepThere) {
    // The track runs from 102 to 546 and takes presses 8 pixels beyond either end. At 400 the step
    // is 298 / 444 * 10 = 6.7, rounded to 7, hence 70.
    struct Case {
        int32_t x, y;
        double value;
    } cases[] = {
        {300, LINE_Y, 40},      {94, LINE_Y, 0},        {554, LINE_Y, 100},
        {400, LINE_Y + 12, 70}, {400, LINE_Y - 12, 70}, {195, LINE_Y + 10, 20}, // beside the knob (at 191) but below it
    };
    for (const Case &c : cases) {
        edit(&PERCENT, 20);
        // The previous case ended with the button down. Unless this is cleared, the next pass sees
        // a held button and no new press.
        slider.left_down = 0;
        slider.dragging = 0;
        EXPECT_EQ(mouse(c.x, c.y, true), 0) << c.x << "," << c.y;
        EXPECT_EQ(slider.value, c.value) << c.x << "," << c.y;
        EXPECT_EQ(slider.changed, 1);
        EXPECT_EQ(slider.dragging, 1);
        // After a jump the drag follows the pointer itself, even though the knob has snapped to a
        // step beside it.
        EXPECT_EQ(slider.grab_offset, 0);
    }
}

TEST_F(SliderInput, PressesOffTheTrackPass) {
    // All four points lie one pixel outside the area that takes presses.
    struct Case {
        int32_t x, y;
    } cases[] = {{93, LINE_Y}, {555, LINE_Y}, {300, LINE_Y + 13}, {300, LINE_Y - 13}};
    for (const Case &c : cases) {
        edit(&PERCENT, 20);
        slider.left_down = 0;
        EXPECT_EQ(mouse(c.x, c.y, true, 5), 5) << c.x << "," << c.y;
        EXPECT_EQ(slider.dragging, 0);
        EXPECT_EQ(slider.value, 20.0);
        EXPECT_EQ(slider.changed, 0);
    }
}

TEST_F(SliderInput, PressStartedOffTheTrackNeverDrags) {
    edit(&PERCENT, 20);
    // This pass records the button as down, so the next one, on the track, is not a fresh press. A
    // release has to be seen before a press counts again.
    EXPECT_EQ(mouse(300, LINE_Y + 40, true, 0), 0);
    EXPECT_EQ(mouse(300, LINE_Y, true, 0), 0) << "slid onto the track with the button held";
    EXPECT_EQ(slider.dragging, 0);
    EXPECT_EQ(slider.value, 20.0);
    EXPECT_EQ(mouse(300, LINE_Y, false, 0), 0);
    EXPECT_EQ(mouse(300, LINE_Y, true, 0), 0);
    EXPECT_EQ(slider.dragging, 1);
    EXPECT_EQ(slider.value, 40.0);
}

TEST_F(SliderInput, ButtonHeldWhenTheMenuOpenedIsNoPress) {
    edit(&PERCENT, 20);
    slider.left_down = 1; // as opt_open leaves it with the button down
    EXPECT_EQ(mouse(300, LINE_Y, true, 0), 0);
    EXPECT_EQ(slider.dragging, 0);
    EXPECT_EQ(slider.value, 20.0);
}

// No press comes first here: the activation code arrives with the button up. On the track it
// places the knob, on the knob it is taken without effect, and elsewhere it passes.
TEST_F(SliderInput, ReleaseActivationOnTheTrack) {
    edit(&PERCENT, 20); // knob at 191
    EXPECT_EQ(mouse(300, LINE_Y, false, 4), 4) << "only the activation code is taken";
    EXPECT_EQ(slider.value, 20.0);
    EXPECT_EQ(mouse(195, LINE_Y, false, 13), 0) << "on the knob";
    EXPECT_EQ(slider.value, 20.0);
    EXPECT_EQ(slider.changed, 0);
    EXPECT_EQ(mouse(300, LINE_Y, false, 13), 0);
    EXPECT_EQ(slider.value, 40.0);
    EXPECT_EQ(slider.changed, 1);
    EXPECT_EQ(mouse(300, LINE_Y + 13, false, 13), 13) << "off the track";
}

TEST_F(SliderInput, PointerDisabledEndsTheDragAndPassesEverything) {
    edit(&PERCENT, 40);
    EXPECT_EQ(mouse(280, LINE_Y, true), 0);
    ASSERT_EQ(slider.dragging, 1);
    game::mouse_enabled() = 0;
    // 400 would mean 70; the value stays 40 because the drag ends before the pointer is used.
    EXPECT_EQ(mouse(400, LINE_Y, true, 13), 13);
    EXPECT_EQ(slider.dragging, 0);
    EXPECT_EQ(slider.value, 40.0);
    EXPECT_EQ(mouse(300, LINE_Y, true, 13), 13) << "no press is taken while the pointer is unusable";
    EXPECT_EQ(slider.dragging, 0);
}

TEST_F(SliderInput, ButtonPressedWhileThePointerIsUnusableIsNoPressLater) {
    edit(&PERCENT, 20);
    game::mouse_enabled() = 0;
    // The result passes through, but the button is still recorded as down, which is why the next
    // pass finds no new press.
    EXPECT_EQ(mouse(300, LINE_Y, true, 13), 13);
    game::mouse_enabled() = 1;
    EXPECT_EQ(mouse(300, LINE_Y, true, 0), 0);
    EXPECT_EQ(slider.dragging, 0);
    EXPECT_EQ(slider.value, 20.0);
}

TEST_F(SliderInput, DragOutlivingTheEditorTouchesNoValue) {
    edit(&PERCENT, 40);
    EXPECT_EQ(mouse(280, LINE_Y, true), 0);
    menu.view = VIEW_PAGE; // left with Escape while the button is held
    // The drag still owns the button, so the activation code is withheld from the view now
    // showing, and the value is left alone.
    EXPECT_EQ(mouse(500, LINE_Y, true, 13), 0);
    EXPECT_EQ(slider.value, 40.0);
    EXPECT_EQ(slider.changed, 0);
    EXPECT_EQ(mouse(500, LINE_Y, false, 13), 0) << "the release is still the drag's";
    EXPECT_EQ(slider.dragging, 0);
    EXPECT_EQ(mouse(500, LINE_Y, false, 13), 13);
}

TEST_F(SliderInput, OtherViewsPassTheMouse) {
    edit(&PERCENT, 40);
    menu.view = VIEW_PAGE;
    EXPECT_EQ(mouse(280, LINE_Y, true, 13), 13);
    EXPECT_EQ(slider.dragging, 0);
    // The button is followed in other views too, so one still held when an editor opens does not
    // count as a press there.
    EXPECT_EQ(slider.left_down, 1);
}

} // namespace
