/*
 * warn_provider.c - a provider that makes the mistakes qdsim warns about and
 * breaks the rules it names in refusals, each in an export of its own.
 * Built twice: as warn_provider.dll, with warn_mangled.cpp, and with
 * WARN_IN_DLLMAIN as warn_dllmain.dll, which registers from its entry point.
 */
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "qd_options.h"

/* Feeds the options module records and answers that are wrong in chosen ways, so that its warnings
   and refusals can be observed. The exports build or pick their records and pass them to
   register_page or register_group, which look the module's functions up by name at each call. The
   returned numbers add up what the module answered, and a module that is not loaded counts as 0.
   The pages share a few small callbacks, which keep no settings. */
#define COUNT(a) (sizeof(a) / sizeof((a)[0]))

/* GetModuleHandleA finds only what the process has already loaded and adds no reference, so the
   module must be loaded before an export here is called. */
static void *module_export(const char *name) {
    HMODULE options = GetModuleHandleA("tarvel_options.vrx");
    return options ? (void *)GetProcAddress(options, name) : NULL;
}

static int register_page(qd_int32 version, const QdOptionsPage *page) {
    QdOptionsRegisterFn f = (QdOptionsRegisterFn)module_export("QdOptions_Register");
    return f ? f(version, page) : 0;
}

static int register_group(const QdOptionsGroup *group) {
    QdOptionsRegisterGroupFn f = (QdOptionsRegisterGroupFn)module_export("QdOptions_RegisterGroup");
    return f ? f(1, group) : 0;
}

/* Reports success for any field and value but stores nothing, so a later get does not reflect the
   change. */
static qd_int32 QD_CDECL set_any(qd_int32 field, qd_int32 choice, const char *text) {
    (void)field, (void)choice, (void)text;
    return QD_SET_SAVED;
}

static int QD_CDECL get_plain(qd_int32 field, QdOptionsValue *value) {
    (void)field;
    strcpy(value->text, "1");
    return 0;
}

static const char *const off_on[] = {"Off", "On"};
static const QdOptionsBand percent_band[] = {{100.0, 100, 0}};
static const QdOptionsSlider percent = {0.0, 1, percent_band};

/* Warn_Register: valid records, and a get whose every answer is shown wrongly. */
static const QdOptionsField answer_fields[] = {
    {"Mode", "A choice answered with 5.", 2, off_on, 0},
    {"Name", "An empty text.", 0, NULL, 0},
    {"Speed", "A number with a unit.", 0, NULL, QD_FIELD_SLIDER},
    {"Gain", "Above the range.", 0, NULL, QD_FIELD_SLIDER},
    {"Zoom", "An empty slider value.", 0, NULL, QD_FIELD_SLIDER},
    {"Tag", "All 32 bytes.", 0, NULL, 0},
    {"Level", "A note on the heap.", 0, NULL, 0},
};

static char *heap_note;

/* The case numbers are positions in answer_fields, so both must be changed together. Fields 1 and
   4 have no case and leave the value as the caller prepared it. */
static int QD_CDECL get_answers(qd_int32 field, QdOptionsValue *value) {
    switch (field) {
    case 0: value->choice = 5; break;
    case 2: strcpy(value->text, "12 km/h"); break;
    case 3: strcpy(value->text, "250"); break;
    /* Fills the text to its last byte, with no terminator. strcpy would write a 33rd byte. */
    case 5: memcpy(value->text, "0123456789abcdef0123456789abcdef", 32); break;
    case 6:
        strcpy(value->text, "3");
        /* Allocated on the first request and then reused, so repeated gets hand out the same
           pointer. */
        if (!heap_note) {
            heap_note = malloc(8);
            strcpy(heap_note, "steps");
        }
        value->note = heap_note;
        break;
    default: break;
    }
    return 0;
}

static const QdOptionsPage answer_pages[] = {
    {"answers", "Answers", "Every value shown wrongly.", COUNT(answer_fields), answer_fields, get_answers, set_any},
};
static const QdOptionsGroup answers = {"warn", "Warnings", "Values a player sees wrongly.", 1, answer_pages, &percent};

__declspec(dllexport) int Warn_Register(void) { return register_group(&answers); }

/* Warn_RegisterOnStack: a group, its pages and one page's fields on the
 * stack, and a name on the heap; nothing the module may keep a pointer to. */
static const QdOptionsField plain_fields[] = {
    {"One", "", 0, NULL, 0},
    {"Two", "", 0, NULL, 0},
};

/* group, pages and fields end with this call, while the heap name is left allocated. The second
   page uses the static plain_fields, so its heap title is what sets it apart. */
__declspec(dllexport) int Warn_RegisterOnStack(void) {
    QdOptionsField fields[2];
    QdOptionsPage pages[2];
    QdOptionsGroup group = {"stack", "Stack", "Records that do not last.", 2, pages, NULL};
    char *name = malloc(8);
    strcpy(name, "Second");
    memcpy(fields, plain_fields, sizeof fields);
    pages[0] = (QdOptionsPage){"first", "First", "", 2, fields, get_plain, set_any};
    pages[1] = (QdOptionsPage){"second", name, "", 2, plain_fields, get_plain, set_any};
    return register_group(&group);
}

/* Warn_RegisterBroken: refusals, each naming what it concerns. */
static const QdOptionsBand no_steps[] = {{10.0, 0, 0}};
static const QdOptionsSlider broken_slider = {0.0, 1, no_steps};
static const QdOptionsField broken_fields[] = {
    {"Mode", "Flags on a choice.", 2, off_on, QD_FIELD_FALLBACK},
    {"Level", "No options.", 3, NULL, 0},
};
/* The two ids differ only in case. */
static const QdOptionsPage broken_pages[] = {
    {"main", "Main", "", 1, plain_fields, get_plain, set_any},
    {"Main", "Main again", "", 2, broken_fields, get_plain, set_any},
};
static const QdOptionsGroup broken = {"broken", "Broken", "", 2, broken_pages, &broken_slider};
static const QdOptionsField slider_field[] = {{"Volume", "", 0, NULL, QD_FIELD_SLIDER}};
/* Registered as a single page, so no slider record comes with its slider field. */
static const QdOptionsPage own_slider = {"alone", "Alone", "", 1, slider_field, get_plain, set_any};
/* An ordinary page; what differs is the version 2 it is registered with. */
static const QdOptionsPage future = {"future", "Future", "", 1, plain_fields, get_plain, set_any};
/* Repeats the id of the group in Warn_Register in capitals, so the two can clash only if that
   group was registered before. */
static const QdOptionsPage again = {"WARN", "Again", "", 1, plain_fields, get_plain, set_any};

/* Addition evaluates all four calls, so one refusal does not keep the others from being tried. */
__declspec(dllexport) int Warn_RegisterBroken(void) {
    return register_group(&broken) + register_page(1, &own_slider) + register_page(2, &future) +
           register_page(1, &again);
}

/* Warn_FillTable: registers pages until the module's table is full. */
static char fill_ids[40][8];

__declspec(dllexport) int Warn_FillTable(void) {
    /* Static, like fill_ids, so the records and ids outlast the call. */
    static QdOptionsPage pages[40];
    int i, accepted = 0;
    for (i = 0; i < 40; i++) {
        /* Entry 27 becomes "f27"; the static array's zero bytes end the string. */
        fill_ids[i][0] = 'f';
        fill_ids[i][1] = (char)('0' + i / 10);
        fill_ids[i][2] = (char)('0' + i % 10);
        pages[i] = (QdOptionsPage){fill_ids[i], fill_ids[i], "", 1, plain_fields, get_plain, set_any};
        /* The first refusal ends the loop, so the result is the number of pages that went in, at
           most 40. */
        if (!register_page(1, &pages[i]))
            break;
        accepted++;
    }
    return accepted;
}

#ifdef WARN_IN_DLLMAIN
static const QdOptionsPage early = {"early", "Early", "", 1, plain_fields, get_plain, set_any};

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance, (void)reserved;
    /* Thread and detach notices also arrive here and must not register again. The result is
       ignored, so a refusal does not stop the DLL from loading. */
    if (reason == DLL_PROCESS_ATTACH)
        register_page(1, &early);
    return TRUE;
}
#endif
