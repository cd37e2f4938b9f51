/*
 * many_provider.c - the end-to-end tests' second provider: eleven small
 * registrations that, with the example provider's group, make a root list of
 * twelve entries (three screens), with names that sort by the module's rules
 * and values of every shape the root and sections views show.
 */
#include <string.h>
#include <windows.h>

#include "qd_options.h"

#define COUNT(a) (sizeof(a) / sizeof((a)[0]))

static const char *const off_on[] = {"Off", "On"};
static const char *const levels[] = {"Easy", "Normal", "Hard"};

/* One value per registration, kept as text or as a choice. */
static qd_int32 debug_overlay = 1;
static char volume[32] = "80";
static qd_int32 beta[2];
static qd_int32 camera[2];
static char network_a[32] = "lan";
static char network_b[32] = "wan";
static qd_int32 input[2] = {1, 0};

/* Single-field pages: the root list shows their value. */
static const QdOptionsField debug_fields[] = {{"Overlay", "Frame times in a corner.", 2, off_on, 0}};
static const QdOptionsField volume_fields[] = {{"Volume", "Master volume.", 0, NULL, 0}};
static const QdOptionsField difficulty_fields[] = {{"Level", "How hard the game is.", 3, levels, 0}};
static const QdOptionsField font_fields[] = {{"Font", "The menu font.", 0, NULL, 0}};
static const QdOptionsField graphics_fields[] = {{"Preset", "Nothing chosen yet.", 0, NULL, 0}};
static const QdOptionsField network_fields[] = {{"Mode", "How the game connects.", 0, NULL, 0}};
/* Pages of two fields: the root list shows their description. */
static const QdOptionsField two_choices[] = {
    {"First", "The first switch.", 2, off_on, 0},
    {"Second", "The second switch.", 2, off_on, 0},
};

static int QD_CDECL debug_get(qd_int32 field, QdOptionsValue *value) {
    (void)field;
    value->choice = debug_overlay;
    return 0;
}
static qd_int32 QD_CDECL debug_set(qd_int32 field, qd_int32 choice, const char *text) {
    (void)field, (void)text;
    debug_overlay = choice;
    return QD_SET_SAVED;
}

static int QD_CDECL volume_get(qd_int32 field, QdOptionsValue *value) {
    (void)field;
    strcpy(value->text, volume);
    value->note = "percent";
    return 0;
}
static qd_int32 QD_CDECL volume_set(qd_int32 field, qd_int32 choice, const char *text) {
    (void)field, (void)choice;
    if (!text || strlen(text) >= sizeof volume)
        return QD_SET_INVALID;
    strcpy(volume, text);
    return QD_SET_SAVED;
}

/* A stored choice outside the options: shown as "-". */
static int QD_CDECL difficulty_get(qd_int32 field, QdOptionsValue *value) {
    (void)field;
    value->choice = -1;
    return 0;
}

/* A text that fills all 32 bytes: 31 of them count. */
static int QD_CDECL font_get(qd_int32 field, QdOptionsValue *value) {
    (void)field;
    memcpy(value->text, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", 32);
    return 0;
}

/* Nothing filled in: an empty text, shown as "-". */
static int QD_CDECL empty_get(qd_int32 field, QdOptionsValue *value) {
    (void)field, (void)value;
    return 0;
}

static qd_int32 QD_CDECL refuse_set(qd_int32 field, qd_int32 choice, const char *text) {
    (void)field, (void)choice, (void)text;
    return QD_SET_INVALID;
}

static int QD_CDECL network_a_get(qd_int32 field, QdOptionsValue *value) {
    (void)field;
    strcpy(value->text, network_a);
    return 0;
}
static int QD_CDECL network_b_get(qd_int32 field, QdOptionsValue *value) {
    (void)field;
    strcpy(value->text, network_b);
    return 0;
}

static int QD_CDECL beta_get(qd_int32 field, QdOptionsValue *value) {
    value->choice = beta[field];
    return 0;
}
static qd_int32 QD_CDECL beta_set(qd_int32 field, qd_int32 choice, const char *text) {
    (void)text;
    beta[field] = choice;
    return QD_SET_SAVED;
}

static int QD_CDECL camera_get(qd_int32 field, QdOptionsValue *value) {
    value->choice = camera[field];
    return 0;
}
static qd_int32 QD_CDECL camera_set(qd_int32 field, qd_int32 choice, const char *text) {
    (void)text;
    camera[field] = choice;
    return QD_SET_SAVED;
}

static int QD_CDECL input_get(qd_int32 field, QdOptionsValue *value) {
    (void)field;
    value->choice = input[0];
    return 0;
}
static int QD_CDECL input_get_b(qd_int32 field, QdOptionsValue *value) {
    (void)field;
    value->choice = input[1];
    return 0;
}
static qd_int32 QD_CDECL input_set(qd_int32 field, qd_int32 choice, const char *text) {
    (void)field, (void)text;
    input[0] = choice;
    return QD_SET_SAVED;
}

static const QdOptionsPage pages[] = {
    {"debug", "_Debug overlay", "Developer aids.", 1, debug_fields, debug_get, debug_set},
    {"audio", "Audio", "Sound settings.", 1, volume_fields, volume_get, volume_set},
    {"beta", "beta features", "Unfinished features.", 2, two_choices, beta_get, beta_set},
    {"difficulty", "Difficulty", "Game difficulty.", 1, difficulty_fields, difficulty_get, refuse_set},
    {"fonts", "Fonts", "Text display.", 1, font_fields, font_get, refuse_set},
    {"graphics", "Graphics", "Picture quality.", 1, graphics_fields, empty_get, refuse_set},
    {"hud", "HUD", "What the screen shows.", 2, two_choices, beta_get, beta_set}, /* beta's values */
    /* Same name, told apart by id; registered in this order, listed net1 first. */
    {"net2", "Network", "Second connection.", 1, network_fields, network_b_get, refuse_set},
    {"net1", "Network", "First connection.", 1, network_fields, network_a_get, refuse_set},
};

/* A group of one page (headings "tarvel / Camera"), and one of two pages
 * with a single field each (the sections view shows their values). */
static const QdOptionsPage camera_pages[] = {
    {"view", "View", "Camera placement.", 2, two_choices, camera_get, camera_set},
};
static const QdOptionsGroup camera_group = {"camera", "Camera", "Where the camera sits.", 1, camera_pages, NULL};

static const QdOptionsField input_a_fields[] = {{"Invert", "Invert the vertical axis.", 2, off_on, 0}};
static const QdOptionsField input_b_fields[] = {{"Vibration", "Pad vibration.", 2, off_on, 0}};
static const QdOptionsPage input_pages[] = {
    {"mouse", "Mouse", "Pointer settings.", 1, input_a_fields, input_get, input_set},
    {"pad", "Pad", "Game pad settings.", 1, input_b_fields, input_get_b, refuse_set},
};
static const QdOptionsGroup input_group = {"input", "Input", "Mouse and pad.", 2, input_pages, NULL};

/* A duplicate id in other letter case, and a page without fields. */
static const QdOptionsPage duplicate = {"AUDIO", "Audio again", "", 1, volume_fields, volume_get, volume_set};
static const QdOptionsPage no_fields = {"empty", "Empty", "", 0, volume_fields, volume_get, volume_set};
static const QdOptionsPage late = {"aardvark", "Aardvark", "Registered late.", 1, debug_fields, debug_get, debug_set};

static HMODULE tarvel(void) { return GetModuleHandleA("tarvel_options.vrx"); }

/* Registers everything; returns how many registrations were accepted. */
__declspec(dllexport) int QD_CDECL ManyProvider_Register(void) {
    HMODULE m = tarvel();
    QdOptionsRegisterFn reg;
    QdOptionsRegisterGroupFn reg_group;
    int accepted = 0;
    unsigned i;

    if (!m)
        return 0;
    reg = (QdOptionsRegisterFn)(void *)GetProcAddress(m, "QdOptions_Register");
    reg_group = (QdOptionsRegisterGroupFn)(void *)GetProcAddress(m, "QdOptions_RegisterGroup");
    if (!reg || !reg_group)
        return 0;
    for (i = 0; i < COUNT(pages); i++)
        accepted += reg(QD_OPTIONS_VERSION, &pages[i]);
    accepted += reg_group(QD_OPTIONS_VERSION, &camera_group);
    accepted += reg_group(QD_OPTIONS_VERSION, &input_group);
    return accepted;
}

/* Two registrations the module must refuse; returns how many it accepted. */
__declspec(dllexport) int QD_CDECL ManyProvider_RegisterRefused(void) {
    QdOptionsRegisterFn reg = (QdOptionsRegisterFn)(void *)GetProcAddress(tarvel(), "QdOptions_Register");
    return reg(QD_OPTIONS_VERSION, &duplicate) + reg(QD_OPTIONS_VERSION, &no_fields);
}

/* One more entry, sorting near the top, for registering while the menu is open. */
__declspec(dllexport) int QD_CDECL ManyProvider_RegisterLate(void) {
    QdOptionsRegisterFn reg = (QdOptionsRegisterFn)(void *)GetProcAddress(tarvel(), "QdOptions_Register");
    return reg(QD_OPTIONS_VERSION, &late);
}

/* A provider that faults, for qdsim's report of a crash. */
__declspec(dllexport) int QD_CDECL ManyProvider_Crash(void) {
    *(volatile int *)0 = 1;
    return 0;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance, (void)reason, (void)reserved;
    return TRUE;
}

static DWORD WINAPI worker(LPVOID unused) {
    (void)unused;
    return 0;
}

/* A worker thread, which qdsim does not run: the script ends at the call. */
__declspec(dllexport) int QD_CDECL ManyProvider_StartWorker(void) {
    HANDLE thread = CreateThread(NULL, 0, worker, NULL, 0, NULL);
    return thread != NULL;
}
