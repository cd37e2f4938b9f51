// The slider editor: its working value and the texts made from it, the
// scale of bands and steps, the Left and Right keys and the mouse, loading
// and saving through the provider, and its block of the panel.  Every value
// the player produces is a step of one band.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "menu/draw.h"
#include "menu/slider.h"
#include "menu/state.h"
#include "bridge/game.h"

namespace tarvel {

namespace {

// The track's hit areas; the bands share the track equally.
enum : int32_t {
    TRACK_SLACK = 8,                  // the pointer may miss either end by this much
    TRACK_HIT_HEIGHT = 12,            // half-height of the track's hit area
    KNOB_HIT_WIDTH = KNOB_HALF_WIDTH, // half-sizes: the knob as drawn
    KNOB_HIT_HEIGHT = KNOB_HEIGHT / 2,
};

// A band may be up to twice the largest double wide, and a width times up to
// 10000 steps must fit too.  A wider band is worked scaled down by a power of
// two: that only moves exponents, so every operation rounds as it would with
// an unbounded exponent (as the x87's registers give), and results where
// plain doubles do not overflow stay the same to the bit.
constexpr double WIDE = 0x1p1009; // times 10000 still below the largest double
constexpr double SCALE = 0x1p16;  // brings twice the largest double below WIDE

double upper(const QdOptionsSlider *s, uint32_t band) { return s->bands[band].maximum; }

// (value - lower) * times / (upper - lower) for band `band`.
double through_band(const QdOptionsSlider *s, uint32_t band, double value, double times) {
    double lower = band_min(s, band);
    double top = upper(s, band);
    if (top - lower <= WIDE)
        return (value - lower) * times / (top - lower);
    return (value / SCALE - lower / SCALE) * times / (top / SCALE - lower / SCALE);
}

// The text of an earlier boundary of the scale being made, below `k`, that
// is -v, or null.
const char *negative_twin(uint32_t k, double v) {
    double negative = -v;
    for (uint32_t j = 0; j < k; j++)
        if (memcmp(&negative, &slider.scale_of[j], sizeof negative) == 0)
            return slider.scale[j];
    return nullptr;
}

// The working value as a frame shows it.
void show_value() { snprintf(slider.shown, sizeof slider.shown, "%.12g%s", slider.value, slider.changed ? " *" : ""); }

} // namespace

SliderState slider;

// ---- the scale ----

double band_min(const QdOptionsSlider *s, uint32_t band) { return band == 0 ? s->minimum : s->bands[band - 1].maximum; }

double at_step(const QdOptionsSlider *s, uint32_t band, uint32_t step) {
    const QdOptionsBand &b = s->bands[band];
    // The top step is the band's maximum itself, so that the next band starts
    // exactly where this one ends.
    if (step == b.steps)
        return b.maximum;
    double lower = band_min(s, band);
    double width = b.maximum - lower;
    if (width <= WIDE)
        return lower + width * step / b.steps;
    if (step == 0) // as lower + width * 0 would, without scaling a tiny lower end
        return lower + 0.0;
    double part = (b.maximum / SCALE - lower / SCALE) * step / b.steps;
    return (lower / SCALE + part) * SCALE;
}

int32_t slider_x(const QdOptionsSlider *s) {
    double value = slider.value;
    uint32_t i = 0;
    while (i + 1 < s->band_count && value > upper(s, i))
        i++;
    double f = through_band(s, i, value, 1);
    return TRACK_LEFT + (int32_t)((i + f) * TRACK_WIDTH / s->band_count + 0.5);
}

void slider_at_x(const QdOptionsSlider *s, int32_t x) {
    if (x <= TRACK_LEFT) {
        move_slider(s->minimum);
    } else if (x >= TRACK_RIGHT) {
        move_slider(upper(s, s->band_count - 1));
    } else {
        // t = count * (x - TRACK_LEFT) / TRACK_WIDTH taken exactly, in whole
        // numbers: the band is its integer part, and the nearest step to
        // steps * (t - b) rounds a half up whatever precision the
        // floating-point unit runs at.
        uint32_t scaled = s->band_count * uint32_t(x - TRACK_LEFT);
        uint32_t b = scaled / TRACK_WIDTH;
        uint32_t r = scaled % TRACK_WIDTH;
        uint32_t n = (2 * s->bands[b].steps * r + TRACK_WIDTH) / (2 * TRACK_WIDTH);
        move_slider(at_step(s, b, n));
    }
}

// ---- the working value ----

double slider_start(const QdOptionsSlider *s, const char *text) {
    double v = text[0] ? strtod(text, nullptr) : 1.0;
    if (!(v >= s->minimum)) // NaN too
        v = s->minimum;
    double highest = upper(s, s->band_count - 1);
    if (v > highest)
        v = highest;
    return v;
}

void load_slider(const QdOptionsSlider *s, const QdOptionsValue &value) {
    slider.value = slider_start(s, value.text);
    slider.changed = 0;
    slider.dragging = 0;
}

void open_slider(const QdOptionsSlider *s, const QdOptionsValue &value) {
    load_slider(s, value);
    // The scale cannot change while the editor is open: its numbers are made
    // once, and a number the formatter has written before is not written
    // again.  mingw's "%.6g" costs up to 15,000 instructions at the ends of
    // the double range, and the editor opens within one pass of the game.
    uint32_t known = slider.scale_known;
    for (uint32_t k = 0; k <= s->band_count; k++) {
        double v = band_min(s, k);
        char *text = slider.scale[k];
        if (k < known && memcmp(&v, &slider.scale_of[k], sizeof v) == 0) {
            // As the editor last opened.
        } else if (const char *twin = v > 0 ? negative_twin(k, v) : nullptr) {
            // x after -x: the sign is the text's first character, and the
            // digits are those of the magnitude whatever its sign.
            memcpy(text, twin + 1, strlen(twin));
        } else {
            snprintf(text, sizeof slider.scale[k], "%.6g", v);
        }
        slider.scale_of[k] = v;
    }
    if (s->band_count + 1 > known)
        slider.scale_known = s->band_count + 1;
}

void move_slider(double value) {
    // Only a new text is formatted: a drag passes over the same step many times.
    bool same = slider.changed && memcmp(&value, &slider.value, sizeof value) == 0;
    slider.value = value;
    slider.changed = 1;
    if (!same)
        show_value();
}

// ---- keys and mouse ----

extern "C" int32_t opt_slider_key(int32_t key) {
    const QdOptionsSlider *s = active_slider();
    // A drag owns the value until the button is released; Escape still
    // reaches the game so the player can always leave.
    if (slider.dragging && s && key != GAME_KEY_ESCAPE)
        return 1;
    if (!s)
        return 0;
    bool right = key == GAME_KEY_RIGHT;
    if (!right && key != GAME_KEY_LEFT)
        return 0;

    // A value on a band boundary moves within the band the key points into.
    double value = slider.value;
    uint32_t i = 0;
    while (i + 1 < s->band_count && (value > upper(s, i) || (value == upper(s, i) && right)))
        i++;
    uint32_t steps = s->bands[i].steps;
    double q = through_band(s, i, value, steps);
    // The margins make a value that sits on a step within rounding error
    // count as on it, so each key press always reaches the neighbouring step.
    int32_t n = right ? (int32_t)(q + 1.000000001) : (int32_t)(q - 0.000000001);
    if (n > (int32_t)steps)
        n = (int32_t)steps;
    move_slider(at_step(s, i, (uint32_t)n));
    return 1;
}

void settle_slider_mouse() {
    slider.dragging = 0;
    // A button still held from the click that opened the menu is no new press.
    slider.left_down = game::mouse_buttons() & 1;
}

extern "C" int32_t opt_slider_mouse(int32_t result) {
    const QdOptionsSlider *s = active_slider();
    int32_t mx = game::mouse_x();
    int32_t my = game::mouse_y();
    int32_t left = game::mouse_buttons() & 1;
    // Kept at every call, so that only a fresh press ever starts a drag.
    int32_t previous = slider.left_down;
    slider.left_down = left;

    if (game::mouse_enabled() == 0) {
        slider.dragging = 0;
        return result;
    }

    if (slider.dragging) {
        // A drag outliving its editor keeps swallowing the mouse until the
        // button comes up, but touches no value.
        if (s && mx != slider.drag_x)
            slider_at_x(s, mx - slider.grab_offset);
        slider.drag_x = mx;
        slider.dragging = left;
        return 0;
    }

    if (!s || previous == 1 || mx < TRACK_LEFT - TRACK_SLACK || mx > TRACK_RIGHT + TRACK_SLACK)
        return result;
    int32_t dy = my - (menu.top + TRACK_CENTRE);
    if (dy < -TRACK_HIT_HEIGHT || dy > TRACK_HIT_HEIGHT)
        return result;
    int32_t dx = mx - slider_x(s);
    bool on_knob = dx >= -KNOB_HIT_WIDTH && dx <= KNOB_HIT_WIDTH && dy >= -KNOB_HIT_HEIGHT && dy <= KNOB_HIT_HEIGHT;

    if (left) {
        // Grabbing the knob keeps it under the pointer where it was taken;
        // a press elsewhere on the track jumps to the step there.
        slider.dragging = 1;
        slider.drag_x = mx;
        if (on_knob) {
            slider.grab_offset = dx;
            // A held knob shows the working value; loading left it unwritten.
            if (!slider.changed)
                show_value();
        } else {
            slider.grab_offset = 0;
            slider_at_x(s, mx);
        }
        return 0;
    }

    // A click the game reports without a press seen here (an activation).
    if (result != GAME_KEY_ENTER)
        return result;
    if (!on_knob)
        slider_at_x(s, mx);
    return 0;
}

// ---- saving ----

void slider_action(const QdOptionsSlider *s, int32_t label) {
    if (label == 1) { // "Save"
        if (!slider.changed) {
            show_parent();
            return;
        }
        char buffer[QD_MAX_TEXT + 1];
        snprintf(buffer, sizeof buffer, "%.12g", slider.value);
        save(0, buffer);
        if (!menu.error)
            show_parent();
    } else if (label == 2) { // "Use fallback": take the stored value back in
        save(0, nullptr);
        if (!menu.error)
            load_slider(s, get_value(menu.page, menu.field));
    }
}

// ---- drawing ----

void draw_slider(const QdOptionsSlider *s, const QdOptionsValue &stored, int32_t top) {
    int32_t kx = slider_x(s);
    fill(PANEL_X, top + SLIDER_BAND_Y, PANEL_WIDTH, SLIDER_BAND_HEIGHT, ROW_EVEN, ROW_ODD);
    fill(TRACK_LEFT, top + TRACK_Y, TRACK_WIDTH, TRACK_HEIGHT, TRACK_A, TRACK_B);
    if (kx > TRACK_LEFT)
        fill(TRACK_LEFT, top + TRACK_FILL_Y, kx - TRACK_LEFT, TRACK_FILL_HEIGHT, TRACK_FILL_A, TRACK_FILL_B);
    // One tick at each band boundary, truncated, where the knob rounds.
    for (uint32_t k = 0; k <= s->band_count; k++) {
        int32_t tx = TRACK_LEFT + (int32_t)(k * TRACK_WIDTH / s->band_count);
        fill(tx, top + TICK_Y, 1, TICK_HEIGHT, TEXT_DIM, TEXT_DIM);
        text(slider.scale[k], tx, top + SCALE_Y, ALIGN_CENTRE, TEXT_DIM);
    }
    fill(kx - KNOB_HALF_WIDTH, top + KNOB_Y, 2 * KNOB_HALF_WIDTH + 1, KNOB_HEIGHT, slider.dragging ? TEXT_GOLD : KNOB_A,
         KNOB_B);
    fill(kx - 1, top + KNOB_LINE_Y, 3, KNOB_LINE_HEIGHT, TEXT_BRIGHT, TRACK_FILL_A);
    text("Drag the slider or use Left / Right", TEXT_X, top + HINT_Y, ALIGN_LEFT, TEXT_DIM);
    // The working value while it is being worked, the provider's otherwise.
    if (slider.dragging || slider.changed)
        text(slider.shown, VALUE_X, top + BAR_TEXT_Y, ALIGN_RIGHT, TEXT_GOLD);
    else
        value_text(current_field(), stored, top + BAR_TEXT_Y);
}

} // namespace tarvel
