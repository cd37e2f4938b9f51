/*
 * dense_provider.c - the end-to-end tests' third provider: the views that
 * are dearest to draw, and numbers that take the exponent form.
 *
 * DenseProvider_RegisterPages registers seven single-field pages, each value
 * with a note: alone they fill one root screen with seven values.
 * DenseProvider_RegisterGroup registers "Wide scale", a group of a page of
 * seven values with notes and a page whose one slider spans five bands from
 * -2e+20 to 1e+20: its scale and the values it saves are written in the
 * exponent form.
 */
#include <string.h>
#include <windows.h>

#include "qd_options.h"
#include "registration.h"

#define COUNT(a) (sizeof(a) / sizeof((a)[0]))

/* ---- seven values with notes ---------------------------------------------- */

static const char *const power_modes[] = {"Battery", "Mains"};

static const QdOptionsField reading_fields[] = {
    {"Level", "Output level.", 0, NULL, 0},         {"Mode", "Where the power comes from.", 2, power_modes, 0},
    {"Station", "The radio station.", 0, NULL, 0},  {"Resolution", "The screen's resolution.", 0, NULL, 0},
    {"Status", "The sensors' status.", 0, NULL, 0}, {"Zone", "The time zone.", 0, NULL, 0},
    {"Feed", "The weather feed.", 0, NULL, 0},
};
static const char *const reading_texts[] = {
    "-3 dB", NULL, "101.7 FM", "2560x1440", "all nominal", "UTC+01:00", "offline",
};
static const char *const reading_notes[] = {
    "limited",         "on battery since 12:40", "strong signal", "native, 144 Hz", "last checked 3 min ago",
    "daylight saving", "retrying in 30 s",
};

static void reading(qd_int32 field, QdOptionsValue *value) {
    if (reading_texts[field])
        strcpy(value->text, reading_texts[field]);
    else
        value->choice = 0;
    value->note = reading_notes[field];
}

static int QD_CDECL readings_get(qd_int32 field, QdOptionsValue *value) {
    reading(field, value);
    return 0;
}

/* A single-field page shows reading N as its field 0. */
#define READING_GET(n)                                                            \
    static int QD_CDECL reading##n##_get(qd_int32 field, QdOptionsValue *value) { \
        (void)field;                                                              \
        reading(n, value);                                                        \
        return 0;                                                                 \
    }
READING_GET(0)
READING_GET(1)
READING_GET(2)
READING_GET(3)
READING_GET(4)
READING_GET(5)
READING_GET(6)

static qd_int32 QD_CDECL refuse_set(qd_int32 field, qd_int32 choice, const char *text) {
    (void)field, (void)choice, (void)text;
    return QD_SET_INVALID;
}

static const QdOptionsPage single_pages[] = {
    {"output", "Output", "Sound output.", 1, &reading_fields[0], reading0_get, refuse_set},
    {"power", "Power", "Power supply.", 1, &reading_fields[1], reading1_get, refuse_set},
    {"radio", "Radio", "Radio tuner.", 1, &reading_fields[2], reading2_get, refuse_set},
    {"screen", "Screen", "Display mode.", 1, &reading_fields[3], reading3_get, refuse_set},
    {"sensors", "Sensors", "Sensor array.", 1, &reading_fields[4], reading4_get, refuse_set},
    {"time", "Time", "Clock settings.", 1, &reading_fields[5], reading5_get, refuse_set},
    {"weather", "Weather", "Weather service.", 1, &reading_fields[6], reading6_get, refuse_set},
};

/* ---- a slider of five bands, in the exponent form ------------------------ */

/* -2e+20 to -1e-07 in two steps, then single steps to 1e-07, 1 and 2.5e+15,
 * and seven steps up to 1e+20. */
static const QdOptionsBand span_bands[] = {
    {-1e-07, 2, 0}, {1e-07, 1, 0}, {1.0, 1, 0}, {2.5e+15, 1, 0}, {1e+20, 7, 0},
};
static const QdOptionsSlider span_scale = {-2e+20, 5, span_bands};

static char span[32] = "1";

static const QdOptionsField span_fields[] = {{"Span", "A value from -2e+20 to 1e+20.", 0, NULL, QD_FIELD_SLIDER}};

static int QD_CDECL span_get(qd_int32 field, QdOptionsValue *value) {
    (void)field;
    strcpy(value->text, span);
    return 0;
}

static qd_int32 QD_CDECL span_set(qd_int32 field, qd_int32 choice, const char *text) {
    (void)field, (void)choice;
    if (!text || strlen(text) >= sizeof span)
        return QD_SET_INVALID;
    strcpy(span, text);
    return QD_SET_SAVED;
}

static const QdOptionsPage wide_pages[] = {
    {"readings", "Readings", "Seven values with notes.", COUNT(reading_fields), reading_fields, readings_get,
     refuse_set},
    {"range", "Range", "A slider of five bands.", 1, span_fields, span_get, span_set},
};
static const QdOptionsGroup wide_group = {
    "wide", "Wide scale", "Readings and a wide slider.", COUNT(wide_pages), wide_pages, &span_scale,
};

/* ---- registration ---------------------------------------------------------- */

/* Returns how many of the seven pages were accepted. */
__declspec(dllexport) int QD_CDECL DenseProvider_RegisterPages(void) {
    return register_pages(single_pages, COUNT(single_pages));
}

__declspec(dllexport) int QD_CDECL DenseProvider_RegisterGroup(void) { return register_group(&wide_group); }
