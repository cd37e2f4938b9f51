/*
 * example_provider.c - a patch that offers its settings in the tarvel menu.
 *
 * One group, "Example provider", with four sections that show every kind of
 * field: choice lists, a text with a fallback value, sliders on the group's
 * scale and on a scale of their own, and a page of nine fields.  The values
 * live in this DLL's memory; a real patch would read them from its own file
 * at start-up and write them back in `set`.
 *
 * Build: a plain C DLL that needs nothing but qd_options.h; it finds
 * tarvel_options.vrx at run time, so it also loads where tarvel is missing.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "qd_options.h"

/* ---- the settings ------------------------------------------------------ */

static qd_int32 colour_scheme = 0;  /* Display */
static qd_int32 clock_shown = 1;
static char player_title[16] = "Captain";
static double menu_speed = 1.0;     /* Tuning */
static double zoom = 1.0;
static qd_int32 save_location = 0;  /* Storage */
static qd_int32 autosave = 1;
static qd_int32 quick_slots[9];     /* Quick slots */

#define TITLE_FALLBACK "Captain"
#define ZOOM_FALLBACK 1.0

/* Every record below is static and constant: tarvel keeps pointers to them
 * for the life of the process. */

/* ---- scales ------------------------------------------------------------ */

/* The group's scale, for slider fields without one of their own:
 * 0.5 to 2 in steps of 0.1. */
static const QdOptionsBand speed_bands[] = {{2.0, 15, 0}};
static const QdOptionsSlider speed_scale = {0.5, 1, speed_bands};

/* Zoom: fine steps near 1, coarse ones above.  The three bands share the
 * track equally: 0.25..1 by 0.25, 1..4 by 0.5, 4..16 by 2. */
static const QdOptionsBand zoom_bands[] = {{1.0, 3, 0}, {4.0, 6, 0}, {16.0, 6, 0}};
static const QdOptionsSlider zoom_scale = {0.25, 3, zoom_bands};

/* ---- helpers ----------------------------------------------------------- */

/* Sliders hand over their value as text written with "%.12g". */
static int parse_number(const char *text, double low, double high, double *out)
{
    char *end;
    double x = strtod(text, &end);
    if (end == text || *end || !(x >= low && x <= high))
        return 0;
    *out = x;
    return 1;
}

static void show_number(QdOptionsValue *value, double x)
{
    snprintf(value->text, sizeof value->text, "%.12g", x);
}

/* ---- Display: choices, one that needs a restart, and a text ------------ */

static const char *const scheme_options[] = {"Classic", "Dusk", "High contrast"};
static const char *const clock_options[] = {"Hidden", "Shown"};

static const QdOptionsField display_fields[] = {
    {"Colour scheme", "Colours of the HUD.", 3, scheme_options, 0},
    {"Clock", "A clock in the corner of the screen. Applies after a restart.", 2, clock_options, 0},
    {"Player title", "How the crew addresses you: 1 to 15 characters.", 0, NULL, QD_FIELD_FALLBACK},
};

static int QD_CDECL display_get(qd_int32 field, QdOptionsValue *value)
{
    switch (field) {
    case 0: value->choice = colour_scheme; break;
    case 1: value->choice = clock_shown; break;
    case 2:
        strcpy(value->text, player_title);
        if (strcmp(player_title, TITLE_FALLBACK) == 0)
            value->note = "fallback";
        break;
    }
    return 0;
}

static qd_int32 QD_CDECL display_set(qd_int32 field, qd_int32 choice, const char *text)
{
    switch (field) {
    case 0:
        colour_scheme = choice;
        return QD_SET_SAVED;
    case 1:
        clock_shown = choice;
        return QD_SET_SAVED_RESTART;
    case 2:
        if (!text) /* "Use fallback" */
            text = TITLE_FALLBACK;
        if (!*text || strlen(text) >= sizeof player_title)
            return QD_SET_INVALID;
        strcpy(player_title, text);
        return QD_SET_SAVED;
    }
    return QD_SET_INVALID;
}

/* ---- Tuning: two sliders ----------------------------------------------- */

static const QdOptionsField tuning_fields[] = {
    {"Menu speed", "How fast menus open and close.", 0, NULL, QD_FIELD_SLIDER},
    {"Zoom", "Map zoom. Fine steps below 1, coarse above 4.", 0, NULL, QD_FIELD_SLIDER | QD_FIELD_FALLBACK},
};

static int QD_CDECL tuning_get(qd_int32 field, QdOptionsValue *value)
{
    if (field == 0)
        show_number(value, menu_speed);
    else if (field == 1)
        show_number(value, zoom);
    return 0;
}

static qd_int32 QD_CDECL tuning_set(qd_int32 field, qd_int32 choice, const char *text)
{
    (void)choice;
    if (field == 0)
        return text && parse_number(text, 0.5, 2.0, &menu_speed) ? QD_SET_SAVED : QD_SET_INVALID;
    if (field == 1) {
        if (!text) { /* "Use fallback" */
            zoom = ZOOM_FALLBACK;
            return QD_SET_SAVED;
        }
        return parse_number(text, 0.25, 16.0, &zoom) ? QD_SET_SAVED : QD_SET_INVALID;
    }
    return QD_SET_INVALID;
}

/* ---- Storage: a choice whose write can fail ---------------------------- */

#define SAVE_NETWORK 2

static const char *const location_options[] = {"Game folder", "Documents", "Network share"};
static const char *const autosave_options[] = {"Off", "Every 5 minutes", "Every 15 minutes"};

static const QdOptionsField storage_fields[] = {
    {"Save location", "Where saved games go. The network share is never reachable here.", 3, location_options, 0},
    {"Autosave", "", 3, autosave_options, 0},
};

static int QD_CDECL storage_get(qd_int32 field, QdOptionsValue *value)
{
    value->choice = field == 0 ? save_location : autosave;
    return 0;
}

static qd_int32 QD_CDECL storage_set(qd_int32 field, qd_int32 choice, const char *text)
{
    (void)text;
    if (field == 0) {
        if (choice == SAVE_NETWORK)
            return QD_SET_FAILED; /* as when the settings file cannot be written */
        save_location = choice;
    } else {
        autosave = choice;
    }
    return QD_SET_SAVED;
}

/* ---- Quick slots: a page of nine fields (more than seven: needs
 * QdOptions_RegisterGroupEx) ---------------------------------------------- */

static const char *const slot_options[] = {"Empty", "Potion", "Antidote", "Scroll", "Bomb"};

#define SLOT(n) {"Slot " #n, "Item on quick slot " #n ".", 5, slot_options, 0}
static const QdOptionsField slot_fields[] = {
    SLOT(1), SLOT(2), SLOT(3), SLOT(4), SLOT(5), SLOT(6), SLOT(7), SLOT(8), SLOT(9),
};

static int QD_CDECL slots_get(qd_int32 field, QdOptionsValue *value)
{
    value->choice = quick_slots[field];
    return 0;
}

static qd_int32 QD_CDECL slots_set(qd_int32 field, qd_int32 choice, const char *text)
{
    (void)text;
    quick_slots[field] = choice;
    return QD_SET_SAVED;
}

/* ---- the group --------------------------------------------------------- */

#define COUNT(a) (sizeof(a) / sizeof((a)[0]))

static const QdOptionsPage example_pages[] = {
    {"display", "Display", "What the HUD shows.", COUNT(display_fields), display_fields, display_get, display_set},
    {"tuning", "Tuning", "Speeds and scales.", COUNT(tuning_fields), tuning_fields, tuning_get, tuning_set},
    {"storage", "Storage", "Where and when the game saves.", COUNT(storage_fields), storage_fields, storage_get,
     storage_set},
    {"slots", "Quick slots", "Items on the quick-slot bar.", COUNT(slot_fields), slot_fields, slots_get, slots_set},
};

/* Per-field scales: one array per page (NULL: none on that page), one cell
 * per field (NULL: the group's default scale). */
static const QdOptionsSlider *const tuning_scales[] = {NULL, &zoom_scale};
static const QdOptionsPageSliders example_scales[] = {NULL, tuning_scales, NULL, NULL};

static const QdOptionsGroup example_group = {
    "example", "Example provider", "A model of every kind of setting.",
    COUNT(example_pages), example_pages, &speed_scale,
};

/* ---- registration -------------------------------------------------------- */

/* Registers the settings with tarvel_options.vrx.  Returns 1 when they were
 * accepted, 0 when tarvel is not loaded or refused them (already registered,
 * or an older tarvel that lacks the export).
 *
 * Call it from your patch's start-up, once every patch is loaded - not from
 * DllMain: the entry point runs under the Windows loader lock and at a point
 * of the load order you do not control, so tarvel_options.vrx may not be
 * loaded yet (or not yet initialised) when this DLL's entry point runs. */
__declspec(dllexport) int QD_CDECL ExampleProvider_Register(void)
{
    HMODULE options = GetModuleHandleA("tarvel_options.vrx");
    QdOptionsRegisterGroupExFn register_group_ex;

    if (!options)
        return 0;
    register_group_ex = (QdOptionsRegisterGroupExFn)(void *)GetProcAddress(options, "QdOptions_RegisterGroupEx");
    if (!register_group_ex)
        return 0;
    return register_group_ex(QD_OPTIONS_VERSION, &example_group, example_scales);
}

/* Nothing to do at load time: see ExampleProvider_Register. */
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    (void)instance;
    (void)reason;
    (void)reserved;
    return TRUE;
}
