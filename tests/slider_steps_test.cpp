// The steps of a band in the test program's own arithmetic.  The unit tests
// run on the x87 unit; this file is built a second time with -msse2
// -mfpmath=sse, where every operation is done in plain doubles, as a build of
// the module without the x87 would do it.  In both, every step must be what
// the x87 unit gives at double precision with its wide exponent, the
// arithmetic the module has always shipped, even on bands so wide that their
// width overflows a double.
#include <float.h>
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>
#include "menu/slider.h"
#include "menu/state.h"
#include "bridge/game.h"

using namespace tarvel;

namespace {

// lower + (maximum - lower) * step / steps on the x87 unit at double
// precision, round to nearest: every result has a double's 53 bits, but no
// intermediate overflows.
double x87_step(double lower, double maximum, uint32_t step, uint32_t steps) {
    uint16_t saved, precision = 0x027f;
    __asm__ volatile("fnstcw %0" : "=m"(saved));
    __asm__ volatile("fldcw %0" : : "m"(precision) : "memory");
    // Read after the control word is set, so the arithmetic runs under it.
    volatile long double l = lower, m = maximum;
    volatile long double result = l + (m - l) * step / steps;
    __asm__ volatile("fldcw %0" : : "m"(saved) : "memory");
    return double(result);
}

uint64_t bits(double x) {
    uint64_t b;
    memcpy(&b, &x, sizeof b);
    return b;
}

TEST(SliderSteps, EveryStepIsTheX87sToTheBit) {
    struct Case {
        double lower, maximum;
        uint32_t steps;
    } cases[] = {
        // Ordinary bands.
        {0, 100, 10},
        {0.2, 0.9, 7},
        {-2.5, 0.001, 10},
        {1, 12345678, 10},
        {0.9, 1.7, 3},
        {-1e-300, 1e-300, 9999},
        {1e300, 1.5e300, 10000},
        // A width times the step beyond the largest double.
        {0, 0x1p1020, 8192},
        {1e-300, 1e305, 10000},
        // A width beyond the largest double.
        {-1e308, 1e308, 3},
        {-1e308, 1e308, 4},
        {-DBL_MAX, DBL_MAX, 10000},
        {-1e300, 1e308, 7},
        {-DBL_MAX, 0x1p-1000, 9973},
    };
    for (const Case &c : cases) {
        const QdOptionsBand band = {c.maximum, c.steps, 0};
        const QdOptionsSlider s = {c.lower, 1, &band};
        for (uint32_t k = 0; k < c.steps; k++) {
            double want = x87_step(c.lower, c.maximum, k, c.steps);
            ASSERT_EQ(bits(at_step(&s, 0, k)), bits(want))
                << c.lower << " to " << c.maximum << ", step " << k << " of " << c.steps << ": want " << want;
        }
        EXPECT_EQ(at_step(&s, 0, c.steps), c.maximum);
    }
}

TEST(SliderSteps, TheWidestSliderWorksAcrossTheTrack) {
    const QdOptionsBand band = {1e308, 4, 0};
    const QdOptionsSlider s = {-1e308, 1, &band};
    EXPECT_EQ(at_step(&s, 0, 1), -1e308 / 2);
    EXPECT_EQ(at_step(&s, 0, 2), 0.0);
    EXPECT_EQ(at_step(&s, 0, 3), 1e308 / 2);

    struct Knob {
        double value;
        int32_t x;
    } knobs[] = {{-1e308, 102}, {0, 324}, {1e308, 546}}; // the track's ends and middle
    for (const Knob &k : knobs) {
        slider.value = k.value;
        EXPECT_EQ(slider_x(&s), k.x) << k.value;
    }
    slider_at_x(&s, 213); // a quarter along
    EXPECT_EQ(slider.value, -1e308 / 2);

    // The keys, on the editor of a field with this slider.
    static const QdOptionsField field[] = {{"Span", "", 0, nullptr, QD_FIELD_SLIDER}};
    static const QdOptionsPage page[] = {{"span", "Span", "", 1, field, nullptr, nullptr}};
    const QdOptionsGroup group = {"wide", "Wide", "", 1, page, &s};
    menu = MenuState{};
    menu.view = VIEW_FIELD;
    menu.entry.group = &group;
    menu.page = page;
    slider = SliderState{};
    slider.value = -1e308;
    const double right[] = {-1e308 / 2, 0, 1e308 / 2, 1e308, 1e308};
    for (double want : right) {
        EXPECT_EQ(opt_slider_key(GAME_KEY_RIGHT), 1);
        EXPECT_EQ(slider.value, want);
    }
    EXPECT_EQ(opt_slider_key(GAME_KEY_LEFT), 1);
    EXPECT_EQ(slider.value, 1e308 / 2);
}

} // namespace
