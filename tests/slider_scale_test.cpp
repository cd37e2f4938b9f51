// The slider's scale: steps of the bands, the numbers written at their ends,
// and the mapping between values and track positions in both directions.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "menu/slider.h"
#include "menu/state.h"

using namespace tarvel;

namespace {

const QdOptionsBand ONE_BAND[] = {{100.0, 10, 0}};
const QdOptionsSlider PERCENT = {0.0, 1, ONE_BAND};

// Fine steps up to 1, then coarse ones up to 10.
const QdOptionsBand TWO_BANDS[] = {{1.0, 10, 0}, {10.0, 9, 0}};
const QdOptionsSlider FINE_COARSE = {0.0, 2, TWO_BANDS};

const QdOptionsBand FIVE_BANDS[] = {{1.0, 4, 0}, {2.0, 4, 0}, {3.0, 4, 0}, {4.0, 4, 0}, {5.0, 4, 0}};
const QdOptionsSlider FIVE = {0.0, 5, FIVE_BANDS};

// Track positions whose step lies exactly half-way between two: a half that
// binary fractions cannot hold (t - b = 1/6 and 11/24 of a band).
const QdOptionsBand THIRDS_BANDS[] = {{10.0, 3, 0}, {20.0, 3, 0}};
const QdOptionsSlider THIRDS = {0.0, 2, THIRDS_BANDS};
const QdOptionsBand SIXTHS_BANDS[] = {{10.0, 6, 0}, {20.0, 6, 0}, {30.0, 6, 0}, {40.0, 6, 0}, {50.0, 6, 0}};
const QdOptionsSlider SIXTHS = {0.0, 5, SIXTHS_BANDS};

// Four bands of six steps: step 5 of band 1 lies at (1 + 5/6) * 111 = 203.5
// pixels, a half that binary fractions cannot hold.
const QdOptionsBand FOUR_SIXTHS_BANDS[] = {{10.0, 6, 0}, {20.0, 6, 0}, {30.0, 6, 0}, {40.0, 6, 0}};
const QdOptionsSlider FOUR_SIXTHS = {0.0, 4, FOUR_SIXTHS_BANDS};

const QdOptionsBand AWKWARD[] = {{0.9, 7, 0}, {1.7, 3, 0}};
const QdOptionsSlider AWKWARD_SLIDER = {0.2, 2, AWKWARD};

// A result as the slider state holds it.  On the x87 a returned double may
// still carry extended precision until it is stored.
double stored(double value) {
    volatile double memory = value;
    return memory;
}

TEST(SliderScale, BandLowerEnds) {
    EXPECT_EQ(band_min(&FINE_COARSE, 0), 0.0);
    EXPECT_EQ(band_min(&FINE_COARSE, 1), 1.0);
    EXPECT_EQ(band_min(&FINE_COARSE, 2), 10.0); // one past the last band: the highest value
    EXPECT_EQ(band_min(&AWKWARD_SLIDER, 0), 0.2);
}

TEST(SliderScale, NumbersAtTheBandEnds) {
    // Opened one after another on the same editor, which keeps what it wrote
    // before: a number written again must be the new scale's, never a stale
    // one, and a positive end after its negative twin drops the sign.
    const QdOptionsBand mirrored_bands[] = {{-1e-07, 2, 0}, {1e-07, 1, 0}, {2.5, 1, 0}, {1e+20, 1, 0}};
    const QdOptionsSlider mirrored = {-2.5, 4, mirrored_bands};
    const QdOptionsBand shorter_bands[] = {{-1e-07, 2, 0}, {0.0, 1, 0}, {3.0, 1, 0}};
    const QdOptionsSlider shorter = {-2.5, 3, shorter_bands};
    const QdOptionsBand from_zero_bands[] = {{1e-07, 1, 0}};
    const QdOptionsSlider from_zero = {0.0, 1, from_zero_bands};
    const QdOptionsBand negative_zero_bands[] = {{1e-07, 1, 0}};
    const QdOptionsSlider negative_zero = {-0.0, 1, negative_zero_bands};
    struct Case {
        const QdOptionsSlider *slider;
        std::vector<std::string> numbers;
    } cases[] = {
        {&from_zero, {"0", "1e-07"}}, // a fresh editor: no number known yet, 0 included
        {&mirrored, {"-2.5", "-1e-07", "1e-07", "2.5", "1e+20"}},
        {&mirrored, {"-2.5", "-1e-07", "1e-07", "2.5", "1e+20"}},
        {&shorter, {"-2.5", "-1e-07", "0", "3"}},
        {&negative_zero, {"-0", "1e-07"}},
        {&mirrored, {"-2.5", "-1e-07", "1e-07", "2.5", "1e+20"}},
        {&from_zero, {"0", "1e-07"}},
    };
    slider = SliderState{};
    QdOptionsValue value = {};
    for (const Case &c : cases) {
        open_slider(c.slider, value);
        std::vector<std::string> numbers(slider.scale, slider.scale + c.slider->band_count + 1);
        EXPECT_EQ(numbers, c.numbers) << "from " << c.numbers[0] << " over " << c.slider->band_count << " bands";
    }
}

TEST(SliderScale, Steps) {
    struct Case {
        const QdOptionsSlider *slider;
        uint32_t band, step;
        double value;
    } cases[] = {
        {&PERCENT, 0, 0, 0.0},        {&PERCENT, 0, 4, 40.0},       {&PERCENT, 0, 10, 100.0},
        {&FINE_COARSE, 0, 3, 0.3},    {&FINE_COARSE, 0, 7, 0.7},    {&FINE_COARSE, 1, 0, 1.0},
        {&FINE_COARSE, 1, 5, 6.0},    {&AWKWARD_SLIDER, 0, 7, 0.9}, // the top step is the maximum itself
        {&AWKWARD_SLIDER, 1, 0, 0.9}, {&AWKWARD_SLIDER, 1, 3, 1.7},
    };
    for (const Case &c : cases)
        EXPECT_EQ(stored(at_step(c.slider, c.band, c.step)), c.value) << "band " << c.band << " step " << c.step;
}

TEST(SliderScale, KnobPositions) {
    struct Case {
        const QdOptionsSlider *slider;
        double value;
        int32_t x;
    } cases[] = {
        {&PERCENT, 0, 102},
        {&PERCENT, 40, 280},
        {&PERCENT, 50, 324},
        {&PERCENT, 100, 546},
        {&PERCENT, 55, 346}, // between steps: rounds, no snapping
        {&FINE_COARSE, 1, 324},
        {&FINE_COARSE, 0.5, 213},
        {&FINE_COARSE, 5.5, 435},
        {&FINE_COARSE, 0, 102},
        {&FINE_COARSE, 10, 546},
        {&FIVE, 1, 191}, // a boundary belongs to the band below; the knob rounds
        {&FIVE, 5, 546},
        {&FOUR_SIXTHS, stored(at_step(&FOUR_SIXTHS, 1, 5)), 306}, // 203.5 + 0.5 truncates to 204
    };
    for (const Case &c : cases) {
        slider.value = c.value;
        EXPECT_EQ(slider_x(c.slider), c.x) << "value " << c.value;
    }
}

TEST(SliderScale, ValuesUnderThePointer) {
    struct Case {
        const QdOptionsSlider *slider;
        int32_t x;
        double value;
    } cases[] = {
        {&PERCENT, 94, 0},
        {&PERCENT, 102, 0},
        {&PERCENT, 103, 0},
        {&PERCENT, 120, 0},
        {&PERCENT, 300, 40},
        {&PERCENT, 324, 50},
        {&PERCENT, 545, 100},
        {&PERCENT, 546, 100},
        {&PERCENT, 554, 100},
        {&PERCENT, -50000, 0},
        {&PERCENT, 50000, 100},
        {&FINE_COARSE, 435, 6}, // t = 1.5: step 4.5 rounds up
        {&FINE_COARSE, 434, 5},
        {&FINE_COARSE, 436, 6},
        {&FINE_COARSE, 324, 1},
        {&FINE_COARSE, 213, 0.5},
        {&AWKWARD_SLIDER, 323, 0.9}, // the last step of a band is its maximum exactly
        // halves go up, also where floating point would land a hair below
        {&THIRDS, 361, stored(at_step(&THIRDS, 1, 1))}, // t = 1 + 1/6: step 0.5 -> 1
        {&SIXTHS, 361, 30},                             // t = 2 + 11/24: step 5.5 -> 6
    };
    for (const Case &c : cases) {
        slider.value = -1;
        slider.changed = 0;
        slider_at_x(c.slider, c.x);
        EXPECT_EQ(slider.value, c.value) << "x " << c.x;
        EXPECT_EQ(slider.changed, 1) << "x " << c.x;
    }
}

TEST(SliderScale, PlacingTheSameValueStillMarksItChanged) {
    slider.value = 40;
    slider.changed = 0;
    slider_at_x(&PERCENT, 280);
    EXPECT_EQ(slider.value, 40.0);
    EXPECT_EQ(slider.changed, 1);
}

TEST(SliderScale, EveryStepMapsBackToItself) {
    // A knob drawn for a step and clicked there must not move: for every step
    // of these sliders, the value under the knob's x is the step itself.
    for (const QdOptionsSlider *s : {&PERCENT, &FINE_COARSE, &FIVE}) {
        for (uint32_t b = 0; b < s->band_count; b++) {
            for (uint32_t n = 0; n <= s->bands[b].steps; n++) {
                double step = at_step(s, b, n);
                slider.value = step;
                int32_t x = slider_x(s);
                slider_at_x(s, x);
                EXPECT_EQ(slider.value, step) << "band " << b << " step " << n << " x " << x;
            }
        }
    }
}

} // namespace
