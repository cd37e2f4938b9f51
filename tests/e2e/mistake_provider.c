/*
 * mistake_provider.c - one small provider, built once as it should be
 * (mistake_none.dll) and once for each planted mistake (MISTAKE=n), for the
 * table of findings in mistakes.sh.  Its group "camera" has one page
 * "tuning" with a choice, a text with a fallback and a slider with a
 * fallback, and keeps every value in camera.ini of the game's folder: read
 * when it registers, written by each set.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "qd_options.h"

#ifndef MISTAKE
/* The default keeps MISTAKE an ordinary number in the C expression of the page table too, where an
   undefined name would not compile. */
#define MISTAKE 0
#endif
/* Each number must differ, and each name must be defined before the first #if that tests it: the
   preprocessor reads an unknown name as 0, which would match the plain build. */
#define NONE 0
#define STDCALL_GET 1
#define STDCALL_SET 2
#define LOSES_EBX 3
#define X87_LEFT 4
#define CONTROL_WORD 5
#define TEXT_OVERRUN 6
#define NOTE_GARBAGE 7
#define RAISED_COUNT 8
#define RELABELLED 9
#define RESCALED 10
#define REFUSES_OWN 11
#define CANNOT_SAVE 12
#define FORGETS 13
#define FALLBACK_OUT 14
#define MODULE_MISNAMED 15
#define EXPORT_MISNAMED 16
#define SET_NULL 17
#define READS_IN_GET 18
#define SAME_KEY 19
#define NOT_WRITTEN 20
#define SAME_LABEL 21
#define SAME_OPTION 22
#define SAME_PAGE_NAME 23
#define TALKS 24
#define CRASH_LINE 25
#define IGNORES_SET 26
#define NOTE_ON_STACK 27

#if MISTAKE == STDCALL_GET
/* In 32-bit code a __stdcall function pops its own arguments, so the stack pointer comes back
   different from what a cdecl caller expects. The cast in the page table lets this compile. */
#define GET_CONVENTION __stdcall
#else
#define GET_CONVENTION QD_CDECL
#endif
#if MISTAKE == STDCALL_SET
#define SET_CONVENTION __stdcall
#else
#define SET_CONVENTION QD_CDECL
#endif

#if MISTAKE == SAME_OPTION
static const char *mode_labels[] = {"Near", "near"};
#else
static const char *mode_labels[] = {"Near", "Far"};
#endif
/* The order here is the field number used by keys, get_fields, set_fields and save: 0 mode, 1
   name, 2 speed. The array is writable because RAISED_COUNT changes it after registration. */
static QdOptionsField fields[] = {
    {"Mode", "How close the camera stays.", 2, mode_labels, 0},
#if MISTAKE == SAME_LABEL
    {"MODE", "What the view is called.", 0, NULL, QD_FIELD_FALLBACK},
#else
    {"Name", "What the view is called.", 0, NULL, QD_FIELD_FALLBACK},
#endif
    {"Speed", "How fast it turns.", 0, NULL, QD_FIELD_SLIDER | QD_FIELD_FALLBACK},
};
static QdOptionsBand bands[] = {{10, 10, 0}};
static QdOptionsSlider scale = {0, 1, bands};

/* These starting values stay in force for keys that camera.ini lacks. The name and speed are
   repeated in set_fields as the fallbacks, so change both places together. */
static int mode = 1;
static char name[32] = "Chase";
static double speed = 4;

#if MISTAKE == SAME_KEY
/* Fields 1 and 2 now share one entry: saving the name "Chase" makes the next load read the speed
   as atof("Chase"), which is 0. */
static const char *const keys[] = {"mode", "speed", "speed"}; /* a key copied and not changed */
#else
static const char *const keys[] = {"mode", "name", "speed"};
#endif
static char ini[MAX_PATH];

/* camera.ini beside the game's executable. */
static void find_ini(void) {
    /* The 16 bytes held back leave room for "camera.ini" and its terminator, 11 bytes, after a
       long path. */
    DWORD n = GetModuleFileNameA(NULL, ini, sizeof ini - 16);
    char *slash = strrchr(ini, '\\');
    strcpy(slash ? slash + 1 : ini + (n < sizeof ini - 16 ? n : 0), "camera.ini");
}

/* Fills ini first, since the reads below and every later save use that path. */
static void load(void) {
    char text[32];
    find_ini();
    /* Any nonzero number becomes 1, so a stored 7 still selects one of the two labels. */
    mode = GetPrivateProfileIntA("tuning", keys[0], mode, ini) ? 1 : 0;
    /* Read through text because name is also the default passed in; both hold 32 bytes, so the
       copy back fits. */
    GetPrivateProfileStringA("tuning", keys[1], name, text, sizeof text, ini);
    strcpy(name, text);
    /* A missing or empty entry returns 0 characters and leaves the speed alone. */
    if (GetPrivateProfileStringA("tuning", keys[2], "", text, sizeof text, ini))
        speed = atof(text);
}

static qd_int32 save(qd_int32 field, const char *value) {
#if MISTAKE == NOT_WRITTEN
    if (field == 0) /* kept in memory only */
        return QD_SET_SAVED;
#endif
    return WritePrivateProfileStringA("tuning", keys[field], value, ini) ? QD_SET_SAVED : QD_SET_FAILED;
}

#if MISTAKE == LOSES_EBX
/* A get written in assembly that uses EBX without saving it. */
int get_fields(qd_int32 field, QdOptionsValue *value);
/* The jump, unlike a call, leaves the return address and arguments where they were, so get_fields
   reads them as its own and returns straight to the caller. */
__asm__(".globl _careless_get\n"
        "_careless_get:\n"
        "    mov $0x1234, %ebx\n"
        "    jmp _get_fields\n");
int careless_get(qd_int32 field, QdOptionsValue *value);
#endif

#if MISTAKE == LOSES_EBX
/* Not static here, because the assembly reaches it by its external symbol. */
int get_fields(qd_int32 field, QdOptionsValue *value)
#else
static int GET_CONVENTION get_fields(qd_int32 field, QdOptionsValue *value)
#endif
{
#if MISTAKE == X87_LEFT
    __asm__ volatile("fld1");
#elif MISTAKE == CONTROL_WORD
    unsigned short single = 0x007f;
    __asm__ volatile("fldcw %0" : : "m"(single));
#endif
#if MISTAKE == READS_IN_GET
    if (GetFileAttributesA("camera.ini") == INVALID_FILE_ATTRIBUTES) /* in every frame */
        mode = 1;
#endif
#if MISTAKE == CRASH_LINE
    if (field == 1)
        *(volatile int *)0 = 1;
#endif
    if (field == 0) {
        value->choice = mode;
    } else if (field == 1) {
#if MISTAKE == TEXT_OVERRUN
        /* With its terminator this takes 40 bytes. */
        strcpy(value->text, "a camera name of thirty-nine characters");
#else
        strcpy(value->text, name);
#endif
#if MISTAKE == NOTE_GARBAGE
        /* Not null, yet in the lowest addresses, which Windows keeps unmapped, so reading the note
           faults. */
        value->note = (const char *)0x10;
#elif MISTAKE == NOTE_ON_STACK
        char note[24]; /* gone once get returns */
        snprintf(note, sizeof note, "was %s", name);
        value->note = note;
#endif
    } else {
        /* The same format as in set_fields, so the menu and camera.ini show the same digits: 4
           gives "4", not "4.000000". */
        snprintf(value->text, sizeof value->text, "%.12g", speed);
    }
#if MISTAKE == RAISED_COUNT
    /* The count grows while mode_labels still has two entries. */
    fields[0].option_count = 5;
#elif MISTAKE == RELABELLED
    mode_labels[1] = "Distant";
#elif MISTAKE == RESCALED
    bands[0].maximum = 20;
#endif
    return 0;
}

static qd_int32 SET_CONVENTION set_fields(qd_int32 field, qd_int32 choice, const char *text) {
#if MISTAKE == REFUSES_OWN
    /* Only a given text is refused; a null one, the request for the fallback, is still carried out
       below. */
    if (field == 1 && text)
        return QD_SET_INVALID;
#elif MISTAKE == CANNOT_SAVE
    if (field == 0)
        return 2;
#elif MISTAKE == FORGETS
    /* Setting "5" keeps 0.5, which the next get answers; camera.ini is not written. */
    if (field == 2 && text) { /* in tenths, where get answers whole units */
        speed = atof(text) / 10;
        return QD_SET_SAVED;
    }
#elif MISTAKE == IGNORES_SET
    if (field == 0) /* answers saved and keeps nothing */
        return QD_SET_SAVED;
#elif MISTAKE == FALLBACK_OUT
    /* The fallback lands far above the band's maximum of 10. */
    if (field == 2 && !text) {
        speed = 250;
        return QD_SET_SAVED;
    }
#endif
    char line[32];
    if (field == 0) {
        mode = choice;
        snprintf(line, sizeof line, "%d", mode);
    } else if (field == 1) {
        /* A null text asks for the fallback; a longer one is cut to 31 characters. */
        snprintf(name, sizeof name, "%s", text ? text : "Chase");
        snprintf(line, sizeof line, "%s", name);
    } else {
        speed = text ? atof(text) : 4;
        snprintf(line, sizeof line, "%.12g", speed);
    }
    return save(field, line);
}

static QdOptionsPage pages[] = {
    {"tuning", "Tuning", "How the camera moves.", 3, fields,
#if MISTAKE == LOSES_EBX
     careless_get,
#else
     (QdOptionsGetFn)get_fields,
#endif
     MISTAKE == SET_NULL ? NULL : (QdOptionsSetFn)set_fields},
#if MISTAKE == SAME_PAGE_NAME
    {"steering", "tuning", "How the camera turns.", 3, fields, (QdOptionsGetFn)get_fields, (QdOptionsSetFn)set_fields},
#endif
};
/* The page count comes from the array, so it is 2 with SAME_PAGE_NAME and 1 otherwise. */
static const QdOptionsGroup group = {"camera", "Camera", "The chase camera.", sizeof pages / sizeof pages[0],
                                     pages,    &scale};

__declspec(dllexport) int QD_CDECL Mistake_Register(void) {
    /* Before registering, so that the first get already answers with the stored values. */
    load();
#if MISTAKE == TALKS
    OutputDebugStringA("camera: settings read");
    printf("camera: hello from stdout\n");
    fprintf(stderr, "camera: hello from stderr\n");
    for (int i = 0; i < 1200; i++) /* a flood, which the check cuts short */
        printf("camera: line %d of a flood of text that goes on and on\n", i);
    fflush(stdout);
#endif
#if MISTAKE == MODULE_MISNAMED
    HMODULE module = GetModuleHandleA("tarvel_option.vrx");
#else
    HMODULE module = GetModuleHandleA("tarvel_options.vrx");
#endif
#if MISTAKE == EXPORT_MISNAMED
    /* GetProcAddress matches case, so the small r alone makes the lookup fail. */
    const char *register_group = "QdOptions_registerGroup";
#else
    const char *register_group = "QdOptions_RegisterGroup";
#endif
    QdOptionsRegisterGroupFn f =
        module ? (QdOptionsRegisterGroupFn)(void (*)(void))GetProcAddress(module, register_group) : NULL;
    /* A module or export that was not found ends here as 0, with nothing registered. */
    return f ? f(QD_OPTIONS_VERSION, &group) : 0;
}
