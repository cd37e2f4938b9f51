/*
 * longest_provider.c - the cost benchmark's provider of the dearest cases:
 * every text the menu draws as long as the menu lets it be, and the dearest
 * scale to open.
 *
 * LongestProvider_RegisterPages registers seven single-field pages: a root
 * list of seven rows whose values, 31 characters or a longer choice, come
 * with notes long enough that every "value (note)" line is cut at the
 * menu's 95 characters.  LongestProvider_RegisterGroup registers a group
 * with a page of seven such fields and a slider of five bands whose six
 * scale numbers are the dearest to write: the ends of the double range,
 * the ends of the subnormals and six significant digits each.
 */
#include <string.h>
#include <windows.h>

#include "qd_options.h"
#include "registration.h"

#define COUNT(a) (sizeof(a) / sizeof((a)[0]))

/* ---- seven values with notes, cut at the line's end ---------------------- */

/* A choice as long as a value's line. */
static const char *const long_choices[] = {
    "A choice whose label alone is longer than the line that shows a value with its note, so cut too",
};

static const QdOptionsField long_fields[] = {
    {"A setting with a name as long as a provider cares to give it, drawn whole", "Thirty-one characters.", 0, NULL, 0},
    {"A choice with a name as long as a provider cares to give it, drawn whole", "A label past the line.",
     COUNT(long_choices), long_choices, 0},
    {"Another setting with a long name, drawn whole by the game", "Thirty-one characters.", 0, NULL, 0},
    {"A third setting with a long name, drawn whole by the game", "Thirty-one characters.", 0, NULL, 0},
    {"A fourth setting with a long name, drawn whole by the game", "Thirty-one characters.", 0, NULL, 0},
    {"A fifth setting with a long name, drawn whole by the game", "Thirty-one characters.", 0, NULL, 0},
    {"A sixth setting with a long name, drawn whole by the game", "Thirty-one characters.", 0, NULL, 0},
};

static const char long_note[] = "a note far longer than what is left of the line once the value and its "
                                "bracket have taken their part";

static int QD_CDECL long_get(qd_int32 field, QdOptionsValue *value) {
    if (field == 1)
        value->choice = 0;
    else
        strcpy(value->text, "0123456789abcdefghijklmnopqrstu"); /* 31 characters, the most */
    value->note = long_note;
    return 0;
}

static qd_int32 QD_CDECL refuse_set(qd_int32 field, qd_int32 choice, const char *text) {
    (void)field, (void)choice, (void)text;
    return QD_SET_INVALID;
}

/* A single-field page shows field N as its field 0. */
#define LONG_GET(n)                                                            \
    static int QD_CDECL long##n##_get(qd_int32 field, QdOptionsValue *value) { \
        (void)field;                                                           \
        return long_get(n, value);                                             \
    }
LONG_GET(0)
LONG_GET(1)
LONG_GET(2)
LONG_GET(3)
LONG_GET(4)
LONG_GET(5)
LONG_GET(6)

static const QdOptionsPage single_pages[] = {
    {"long0", "A registration with a long name, the first", "Its description.", 1, &long_fields[0], long0_get,
     refuse_set},
    {"long1", "A registration with a long name, the second", "Its description.", 1, &long_fields[1], long1_get,
     refuse_set},
    {"long2", "A registration with a long name, the third", "Its description.", 1, &long_fields[2], long2_get,
     refuse_set},
    {"long3", "A registration with a long name, the fourth", "Its description.", 1, &long_fields[3], long3_get,
     refuse_set},
    {"long4", "A registration with a long name, the fifth", "Its description.", 1, &long_fields[4], long4_get,
     refuse_set},
    {"long5", "A registration with a long name, the sixth", "Its description.", 1, &long_fields[5], long5_get,
     refuse_set},
    {"long6", "A registration with a long name, the seventh", "Its description.", 1, &long_fields[6], long6_get,
     refuse_set},
};

/* ---- the dearest scale --------------------------------------------------- */

/* From the lowest double to just below the highest, through the ends of
 * the subnormals: six magnitudes, no two alike, each written with six
 * significant digits and an exponent of three. */
static const QdOptionsBand dear_bands[] = {
    {-2.2250738585072014e-308, 3, 0}, {4.9406564584124654e-324, 3, 0}, {2.2250738585072009e-308, 3, 0},
    {1.2345678901234567e+300, 3, 0},  {1.7976931348623155e+308, 3, 0},
};
static const QdOptionsSlider dear_scale = {-1.7976931348623157e+308, 5, dear_bands};

static char dear[32] = "-1.23456789012e-300";

static const QdOptionsField dear_fields[] = {
    {"Dearest scale", "The ends of the double range.", 0, NULL, QD_FIELD_SLIDER}};

static int QD_CDECL dear_get(qd_int32 field, QdOptionsValue *value) {
    (void)field;
    strcpy(value->text, dear);
    return 0;
}

static qd_int32 QD_CDECL dear_set(qd_int32 field, qd_int32 choice, const char *text) {
    (void)field, (void)choice;
    if (!text || strlen(text) >= sizeof dear)
        return QD_SET_INVALID;
    strcpy(dear, text);
    return QD_SET_SAVED;
}

static const QdOptionsPage group_pages[] = {
    {"values", "A page with a name as long as a provider cares to give it", "Seven values with notes, every line cut.",
     COUNT(long_fields), long_fields, long_get, refuse_set},
    {"scale", "Dearest scale", "A slider of five bands.", 1, dear_fields, dear_get, dear_set},
};
static const QdOptionsGroup long_group = {
    "longest",
    "A group with a name as long as a provider cares to give it, for the title's cut",
    "Long values and the dearest scale.",
    COUNT(group_pages),
    group_pages,
    &dear_scale,
};

/* ---- registration ---------------------------------------------------------- */

/* Returns how many of the seven pages were accepted. */
__declspec(dllexport) int QD_CDECL LongestProvider_RegisterPages(void) {
    return register_pages(single_pages, COUNT(single_pages));
}

__declspec(dllexport) int QD_CDECL LongestProvider_RegisterGroup(void) { return register_group(&long_group); }
