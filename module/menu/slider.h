// The slider editor: the field view of a slider field.  Everything it is
// lives in slider.cpp: its state, loading the provider's value, the mapping
// between values and the track, the Left and Right keys and the mouse,
// saving, and its block of the panel.  The views open it and the actions
// hand it its buttons.
#pragma once
#include <stdint.h>
#include "qd_options.h"

namespace tarvel {

// The editor's block of the panel, from the panel's top.  The panel is
// SLIDER_EXTRA taller than for its one row.
enum : int32_t {
    SLIDER_EXTRA = 43,
    SLIDER_BAND_Y = 81, // the band the track lies in
    SLIDER_BAND_HEIGHT = 28,
    TRACK_LEFT = 102,  // the track: the minimum at its left end,
    TRACK_RIGHT = 546, // the last band's maximum at its right end
    TRACK_WIDTH = TRACK_RIGHT - TRACK_LEFT,
    TRACK_Y = 89,
    TRACK_HEIGHT = 8,
    TRACK_CENTRE = TRACK_Y + TRACK_HEIGHT / 2,
    TRACK_FILL_Y = 91, // filled from the left end up to the knob
    TRACK_FILL_HEIGHT = 4,
    TICK_Y = 98,
    TICK_HEIGHT = 4,
    SCALE_Y = 108, // the scale's numbers, centred on their ticks
    KNOB_Y = 84,
    KNOB_HALF_WIDTH = 5, // the knob is centred on its x, 11 pixels wide
    KNOB_HEIGHT = 18,
    KNOB_LINE_Y = 87, // the knob's bright middle line
    KNOB_LINE_HEIGHT = 12,
    HINT_Y = 126,
    SLIDER_MESSAGE_Y = 144,
};

// The longest texts of the formats the editor writes a double with: "%.12g"
// ("-1.23456789012e-308") and "%.6g" ("-1.23457e-308").
enum : uint32_t { G12_LENGTH = 19, G6_LENGTH = 13, SCALE_TEXT = 16 };
// What "Save" hands the provider is a value's text.
static_assert(G12_LENGTH <= QD_MAX_TEXT, "a slider's value written with %.12g fits a value's text");
static_assert(G6_LENGTH < SCALE_TEXT, "a number of the scale fits its text");

struct SliderState {
    double value;    // the working value
    int32_t changed; // moved since it was loaded
    int32_t dragging;
    int32_t left_down; // the button as the last mouse pass saw it
    int32_t drag_x;
    int32_t grab_offset; // from the knob's centre to where it was grabbed
    // Texts made when what they show changes, so that a frame only draws:
    // the working value ("%.12g", " *" once changed; made for the loaded
    // value only when a drag shows it) and the number at each band boundary
    // ("%.6g", made when the editor opens, of the values in scale_of).
    char shown[QD_MAX_TEXT + 1];
    char scale[QD_MAX_BANDS + 1][SCALE_TEXT]; // one a band boundary
    double scale_of[QD_MAX_BANDS + 1];
    uint32_t scale_known; // how many of scale_of hold what scale shows
};
static_assert(G12_LENGTH + sizeof " *" <= sizeof SliderState::shown, "the working value and its mark fit shown");

extern SliderState slider;

// Opens the editor on `s` with the provider's value: loads it and makes the scale.
void open_slider(const QdOptionsSlider *s, const QdOptionsValue &value);
// The working value a provider's text loads as: read with strtod, held to
// the slider's range; an empty text reads as 1, one that is not a number as 0.
double slider_start(const QdOptionsSlider *s, const char *text);
// The provider's value loaded as slider_start reads it.  Unchanged, not dragging.
void load_slider(const QdOptionsSlider *s, const QdOptionsValue &value);
// The player moved the working value to `value`.
void move_slider(double value);
// The menu opens: no drag, and a button already down is no new press.
void settle_slider_mouse();
// "Save" (label 1) and "Use fallback" (label 2) of the editor's list.
void slider_action(const QdOptionsSlider *s, int32_t label);
// The editor's block of a frame; `stored` is the provider's value of this frame.
void draw_slider(const QdOptionsSlider *s, const QdOptionsValue &stored, int32_t top);

// The scale: band `band` runs from band_min(band) to its maximum in equal steps.
double band_min(const QdOptionsSlider *s, uint32_t band);
double at_step(const QdOptionsSlider *s, uint32_t band, uint32_t step);
// The knob's x for the working value, and the step under x made the working value.
int32_t slider_x(const QdOptionsSlider *s);
void slider_at_x(const QdOptionsSlider *s, int32_t x);

} // namespace tarvel
