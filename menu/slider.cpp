// The slider editor: maps the working value to the track and back, and moves
// it with the mouse and the Left and Right keys.  Every value it produces is
// a step of one band.
#include "menu/layout.h"
#include "menu/state.h"
#include "patches/game.h"

namespace {

// The track's hit areas; the bands share the track equally.
enum : int32_t {
    TRACK_SLACK = 8,       // the pointer may miss either end by this much
    TRACK_HIT_HEIGHT = 12, // half-height of the track's hit area
    KNOB_HIT_WIDTH = KNOB_HALF_WIDTH, // half-sizes: the knob as drawn
    KNOB_HIT_HEIGHT = KNOB_HEIGHT / 2,
};

double upper(const QdOptionsSlider *s, uint32_t band) { return s->bands[band].maximum; }

} // namespace

double band_min(const QdOptionsSlider *s, uint32_t band) {
    return band == 0 ? s->minimum : s->bands[band - 1].maximum;
}

double at_step(const QdOptionsSlider *s, uint32_t band, uint32_t step) {
    const QdOptionsBand &b = s->bands[band];
    // The top step is the band's maximum itself, so that the next band starts
    // exactly where this one ends.
    if (step == b.steps)
        return b.maximum;
    double lower = band_min(s, band);
    return lower + (b.maximum - lower) * step / b.steps;
}

int32_t slider_x(const QdOptionsSlider *s) {
    double value = slider.slider_value;
    uint32_t i = 0;
    while (i + 1 < s->band_count && value > upper(s, i))
        i++;
    double lower = band_min(s, i);
    double f = (value - lower) / (upper(s, i) - lower);
    return TRACK_LEFT + (int32_t)((i + f) * TRACK_WIDTH / s->band_count + 0.5);
}

void slider_at_x(const QdOptionsSlider *s, int32_t x) {
    double value;
    if (x <= TRACK_LEFT) {
        value = s->minimum;
    } else if (x >= TRACK_RIGHT) {
        value = upper(s, s->band_count - 1);
    } else {
        // t = count * (x - 102) / 444 taken exactly, in whole numbers: the
        // band is its integer part, and the nearest step to steps * (t - b)
        // rounds a half up whatever precision the floating-point unit runs at.
        uint32_t scaled = s->band_count * uint32_t(x - TRACK_LEFT);
        uint32_t b = scaled / TRACK_WIDTH;
        uint32_t r = scaled % TRACK_WIDTH;
        uint32_t n = (2 * s->bands[b].steps * r + TRACK_WIDTH) / (2 * TRACK_WIDTH);
        value = at_step(s, b, n);
    }
    slider.slider_value = value;
    slider.slider_changed = 1;
}

extern "C" int32_t opt_slider_key(int32_t key) {
    const QdOptionsSlider *s = active_slider();
    // A drag owns the value until the button is released; Escape still
    // reaches the game so the player can always leave.
    if (slider.dragging && s && key != game::KEY_ESCAPE)
        return 1;
    if (!s)
        return 0;
    bool right = key == game::KEY_RIGHT;
    if (!right && key != game::KEY_LEFT)
        return 0;

    // A value on a band boundary moves within the band the key points into.
    double value = slider.slider_value;
    uint32_t i = 0;
    while (i + 1 < s->band_count && (value > upper(s, i) || (value == upper(s, i) && right)))
        i++;
    double lower = band_min(s, i);
    uint32_t steps = s->bands[i].steps;
    double q = (value - lower) * steps / (upper(s, i) - lower);
    // The margins make a value that sits on a step within rounding error
    // count as on it, so each key press always reaches the neighbouring step.
    int32_t n = right ? (int32_t)(q + 1.000000001) : (int32_t)(q - 0.000000001);
    if (n > (int32_t)steps)
        n = (int32_t)steps;
    slider.slider_value = at_step(s, i, (uint32_t)n);
    slider.slider_changed = 1;
    return 1;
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
    bool on_knob = dx >= -KNOB_HIT_WIDTH && dx <= KNOB_HIT_WIDTH && dy >= -KNOB_HIT_HEIGHT &&
                   dy <= KNOB_HIT_HEIGHT;

    if (left) {
        // Grabbing the knob keeps it under the pointer where it was taken;
        // a press elsewhere on the track jumps to the step there.
        slider.dragging = 1;
        slider.drag_x = mx;
        if (on_knob) {
            slider.grab_offset = dx;
        } else {
            slider.grab_offset = 0;
            slider_at_x(s, mx);
        }
        return 0;
    }

    // A click the game reports without a press seen here (an activation).
    if (result != game::KEY_ENTER)
        return result;
    if (!on_knob)
        slider_at_x(s, mx);
    return 0;
}
