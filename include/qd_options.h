/*
 * qd_options.h - the settings interface of tarvel_options.vrx.
 *
 * A patch (a "provider") describes its settings with the static records below
 * and hands them to tarvel_options through one of the three registration
 * exports.  The module keeps pointers to the records for the life of the
 * process, so every record, string, array and table handed in must stay valid
 * and unchanged until the process ends.  Values are read through the page's
 * `get` callback whenever the menu shows them and stored through `set`.
 *
 * C89-compatible C that also compiles as C++; for 32-bit modules built with
 * mingw or MSVC.  The layouts are fixed: every size and offset is checked at
 * compile time below.
 */
#ifndef QD_OPTIONS_H
#define QD_OPTIONS_H

/* The one message a 64-bit build gets: nothing below is compiled then. */
#if defined(_WIN64) || defined(__x86_64__) || defined(_M_X64) || defined(__aarch64__) || defined(_M_ARM64)
#define QD_OPTIONS_64BIT 1
#error "tarvel_options providers are 32-bit x86 DLLs, as the game is: build with i686-w64-mingw32-gcc/g++ (or gcc -m32), MSVC's x86 tools (vcvars32) or clang --target=i686-pc-windows-msvc"
#else

#include <stddef.h>

#if defined(_MSC_VER) && _MSC_VER < 1600
typedef int qd_int32;
typedef unsigned int qd_uint32;
#else
#include <stdint.h>
typedef int32_t qd_int32;
typedef uint32_t qd_uint32;
#endif

#if defined(_WIN32)
#define QD_CDECL __cdecl
#else
#define QD_CDECL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The interface version, the first argument of every registration export. */
#define QD_OPTIONS_VERSION 1

/* QdOptionsField.flags */
#define QD_FIELD_FALLBACK 1u /* the provider has a fallback value: "Use fallback" */
#define QD_FIELD_SLIDER 2u   /* a numeric field edited with a slider (groups only) */

/* Results of a page's `set` callback; any other value means "not saved". */
#define QD_SET_SAVED 0         /* stored */
#define QD_SET_INVALID 1       /* rejected: "Invalid value. Check the allowed range." */
#define QD_SET_FAILED 2        /* could not be stored: "Could not save settings." */
#define QD_SET_SAVED_RESTART 3 /* stored, takes effect after a restart */

/* What tarvel_options accepts; a description beyond any of these is refused. */
#define QD_MAX_ENTRIES 32      /* registrations, of every patch together */
#define QD_MAX_PAGES 7         /* pages of a group */
#define QD_MAX_PAGE_FIELDS 7   /* fields of a page (QdOptions_Register, QdOptions_RegisterGroup) */
#define QD_MAX_FIELDS 12       /* fields of a page of QdOptions_RegisterGroupEx */
#define QD_MAX_OPTIONS 7       /* options of a choice field */
#define QD_MAX_BANDS 5         /* bands of a slider */
#define QD_MAX_STEPS 10000     /* steps of a band */
#define QD_MAX_TEXT 31         /* characters of a value's text (QdOptionsValue.text holds 32 bytes) */

/* A field's current value, filled in by `get`.  The module zeroes the record
 * before the call and terminates `text` at text[31] after it. */
typedef struct QdOptionsValue {
    qd_int32 choice;  /* choice fields: index of the current option */
    char text[QD_MAX_TEXT + 1]; /* text and slider fields: the value as text */
    const char *note; /* optional; shown as "value (note)"; may be NULL */
} QdOptionsValue;

/* get(field, value): fill *value for field `field` (0-based).  The result is ignored. */
typedef int(QD_CDECL *QdOptionsGetFn)(qd_int32 field, QdOptionsValue *value);

/* set(field, choice, text): store a new value and return a QD_SET_* status.
 *   choice field:          choice = chosen index, text = NULL
 *   text field:            choice = 0, text = the entered text (at most 31 characters)
 *   slider field:          choice = 0, text = the value written with "%.12g"
 *   "Use fallback":        choice = 0, text = NULL: store the fallback value
 * `text` is valid only during the call. */
typedef qd_int32(QD_CDECL *QdOptionsSetFn)(qd_int32 field, qd_int32 choice, const char *text);

typedef struct QdOptionsField {
    const char *name;           /* row label and editor heading (may be empty) */
    const char *description;    /* shown in the field's editor (may be empty) */
    qd_uint32 option_count;     /* 1..7 for a choice field, 0 for a text or slider field */
    const char *const *options; /* option_count labels; needed only for a choice field */
    qd_uint32 flags;            /* QD_FIELD_*; must be 0 for a choice field */
} QdOptionsField;

typedef struct QdOptionsPage {
    const char *id;          /* non-empty; unique (ignoring letter case) */
    const char *name;        /* display name */
    const char *description; /* short text shown with the page */
    qd_uint32 field_count;   /* 1..7, or 1..12 through QdOptions_RegisterGroupEx */
    const QdOptionsField *fields;
    QdOptionsGetFn get;
    QdOptionsSetFn set;
} QdOptionsPage;

typedef struct QdOptionsBand {
    double maximum;   /* upper end; the band starts at the previous band's maximum */
    qd_uint32 steps;  /* 1..10000 equal steps */
    qd_uint32 unused; /* never read; keeps the record 16 bytes on every compiler */
} QdOptionsBand;

typedef struct QdOptionsSlider {
    double minimum;             /* lowest value, start of the first band */
    qd_uint32 band_count;       /* 1..5 */
    const QdOptionsBand *bands; /* band_count bands, maxima strictly increasing */
} QdOptionsSlider;

typedef struct QdOptionsGroup {
    const char *id;          /* non-empty; unique among all registered ids */
    const char *name;        /* display name in the root list and headings */
    const char *description; /* short text shown with the entry */
    qd_uint32 page_count;    /* 1..7; more than one page makes sections */
    const QdOptionsPage *pages;
    const QdOptionsSlider *default_slider; /* scale of slider fields without their own; may be NULL */
} QdOptionsGroup;

/* Per-field sliders for QdOptions_RegisterGroupEx: one QdOptionsPageSliders
 * per page (or NULL), each an array of field_count slider pointers (or NULL
 * cells, which fall back to the group's default_slider). */
typedef const QdOptionsSlider *const *QdOptionsPageSliders;
typedef const QdOptionsPageSliders *QdOptionsSliderTable;

/* The exports of tarvel_options.vrx (cdecl, undecorated).  Each returns 1 when
 * the description was accepted and 0 when it was refused; a refused
 * description leaves no trace. */
int QD_CDECL QdOptions_Register(qd_int32 version, const QdOptionsPage *page);
int QD_CDECL QdOptions_RegisterGroup(qd_int32 version, const QdOptionsGroup *group);
int QD_CDECL QdOptions_RegisterGroupEx(qd_int32 version, const QdOptionsGroup *group,
                                       QdOptionsSliderTable sliders);

/* The same, as pointers for GetProcAddress. */
typedef int(QD_CDECL *QdOptionsRegisterFn)(qd_int32 version, const QdOptionsPage *page);
typedef int(QD_CDECL *QdOptionsRegisterGroupFn)(qd_int32 version, const QdOptionsGroup *group);
typedef int(QD_CDECL *QdOptionsRegisterGroupExFn)(qd_int32 version, const QdOptionsGroup *group,
                                                  QdOptionsSliderTable sliders);

/* Layout checks: these records are shared byte for byte between modules. */
#define QD_LAYOUT_CHECK(name, cond) typedef char qd_layout_##name[(cond) ? 1 : -1]
QD_LAYOUT_CHECK(pointer_size, sizeof(void *) == 4);
QD_LAYOUT_CHECK(value_size, sizeof(QdOptionsValue) == 40);
QD_LAYOUT_CHECK(value_choice, offsetof(QdOptionsValue, choice) == 0);
QD_LAYOUT_CHECK(value_text, offsetof(QdOptionsValue, text) == 4);
QD_LAYOUT_CHECK(value_note, offsetof(QdOptionsValue, note) == 36);
QD_LAYOUT_CHECK(field_size, sizeof(QdOptionsField) == 20);
QD_LAYOUT_CHECK(field_name, offsetof(QdOptionsField, name) == 0);
QD_LAYOUT_CHECK(field_description, offsetof(QdOptionsField, description) == 4);
QD_LAYOUT_CHECK(field_option_count, offsetof(QdOptionsField, option_count) == 8);
QD_LAYOUT_CHECK(field_options, offsetof(QdOptionsField, options) == 12);
QD_LAYOUT_CHECK(field_flags, offsetof(QdOptionsField, flags) == 16);
QD_LAYOUT_CHECK(page_size, sizeof(QdOptionsPage) == 28);
QD_LAYOUT_CHECK(page_id, offsetof(QdOptionsPage, id) == 0);
QD_LAYOUT_CHECK(page_name, offsetof(QdOptionsPage, name) == 4);
QD_LAYOUT_CHECK(page_description, offsetof(QdOptionsPage, description) == 8);
QD_LAYOUT_CHECK(page_field_count, offsetof(QdOptionsPage, field_count) == 12);
QD_LAYOUT_CHECK(page_fields, offsetof(QdOptionsPage, fields) == 16);
QD_LAYOUT_CHECK(page_get, offsetof(QdOptionsPage, get) == 20);
QD_LAYOUT_CHECK(page_set, offsetof(QdOptionsPage, set) == 24);
QD_LAYOUT_CHECK(band_size, sizeof(QdOptionsBand) == 16);
QD_LAYOUT_CHECK(band_maximum, offsetof(QdOptionsBand, maximum) == 0);
QD_LAYOUT_CHECK(band_steps, offsetof(QdOptionsBand, steps) == 8);
QD_LAYOUT_CHECK(slider_size, sizeof(QdOptionsSlider) == 16);
QD_LAYOUT_CHECK(slider_minimum, offsetof(QdOptionsSlider, minimum) == 0);
QD_LAYOUT_CHECK(slider_band_count, offsetof(QdOptionsSlider, band_count) == 8);
QD_LAYOUT_CHECK(slider_bands, offsetof(QdOptionsSlider, bands) == 12);
QD_LAYOUT_CHECK(group_size, sizeof(QdOptionsGroup) == 24);
QD_LAYOUT_CHECK(group_id, offsetof(QdOptionsGroup, id) == 0);
QD_LAYOUT_CHECK(group_name, offsetof(QdOptionsGroup, name) == 4);
QD_LAYOUT_CHECK(group_description, offsetof(QdOptionsGroup, description) == 8);
QD_LAYOUT_CHECK(group_page_count, offsetof(QdOptionsGroup, page_count) == 12);
QD_LAYOUT_CHECK(group_pages, offsetof(QdOptionsGroup, pages) == 16);
QD_LAYOUT_CHECK(group_default_slider, offsetof(QdOptionsGroup, default_slider) == 20);

#ifdef __cplusplus
}
#endif

#endif /* 32-bit */
#endif /* QD_OPTIONS_H */
