/* The fixture's settings as a C provider writes them (see c_records.h).  The
 * callbacks are placeholders: only the records are compared. */
#include <stddef.h>
#include "c_records.h"

/* Builds two constant record trees, a group of three pages and a page that stands alone, as the
   expected side of the comparisons in layer_test.cpp. A page points at its array of fields, and a
   field at its option labels or at NULL when it takes text. Slider scales are kept apart from the
   fields: c_sliders is indexed by page, then by field. Each count is written by hand next to its
   pointer, so an array and its count must change together. */
static int QD_CDECL no_get(qd_int32 field, QdOptionsValue *value) {
    (void)field;
    (void)value;
    return 0;
}

static qd_int32 QD_CDECL no_set(qd_int32 field, qd_int32 choice, const char *text) {
    (void)field;
    (void)choice;
    (void)text;
    return QD_SET_INVALID;
}

static const char *const scheme_options[] = {"Classic", "Dusk", "High contrast"};
static const char *const clock_options[] = {"Hidden", "Shown"};
static const QdOptionsField display_fields[] = {
    {"Colour scheme", "Colours of the HUD.", 3, scheme_options, 0},
    {"Clock", "A clock in the corner. Applies after a restart.", 2, clock_options, 0},
    {"Player title", "How the crew addresses you.", 0, NULL, QD_FIELD_FALLBACK},
};

/* One band from the slider's minimum of 0.5 up to 2.0 in 15 steps, so a step is 1.5 / 15 = 0.1. */
static const QdOptionsBand speed_bands[] = {{2.0, 15, 0}};
static const QdOptionsSlider speed_scale = {0.5, 1, speed_bands};
/* A band starts where the one before it ends: 0.25 to 1 by 0.25, 1 to 4 by 0.5, 4 to 16 by 2. */
static const QdOptionsBand zoom_bands[] = {{1.0, 3, 0}, {4.0, 6, 0}, {16.0, 6, 0}};
static const QdOptionsSlider zoom_scale = {0.25, 3, zoom_bands};
static const QdOptionsField tuning_fields[] = {
    {"Menu speed", "How fast menus open and close.", 0, NULL, QD_FIELD_SLIDER},
    {"Zoom", "Map zoom.", 0, NULL, QD_FIELD_SLIDER | QD_FIELD_FALLBACK},
};
static const QdOptionsSlider *const tuning_cells[] = {&speed_scale, &zoom_scale};

static const char *const slot_options[] = {"Empty", "Potion", "Antidote", "Scroll", "Bomb"};
#define SLOT(n) \
    { "Slot " #n, "Item on quick slot " #n ".", 5, slot_options, 0 }
static const QdOptionsField slot_fields[] = {
    SLOT(1), SLOT(2), SLOT(3), SLOT(4), SLOT(5), SLOT(6), SLOT(7), SLOT(8), SLOT(9),
};

static const QdOptionsPage pages[] = {
    {"display", "Display", "What the HUD shows.", 3, display_fields, no_get, no_set},
    {"tuning", "Tuning", "Speeds and scales.", 2, tuning_fields, no_get, no_set},
    {"slots", "Quick slots", "Items on the quick-slot bar.", 9, slot_fields, no_get, no_set},
};

/* Same order as pages[]; NULL marks a page without sliders. */
const QdOptionsPageSliders c_sliders[] = {NULL, tuning_cells, NULL};
const QdOptionsGroup c_group = {"example", "Example provider", "A model of every kind of setting.", 3, pages, NULL};

static const char *const difficulty_options[] = {"Easy", "Normal", "Hard"};
static const QdOptionsField solo_fields[] = {
    {"Difficulty", "", 3, difficulty_options, 0},
    {"Nickname", "Shown to other players.", 0, NULL, 0},
};
const QdOptionsPage c_solo = {"solo", "Solo page", "One page on its own.", 2, solo_fields, no_get, no_set};
