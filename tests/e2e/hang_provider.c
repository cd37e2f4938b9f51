/*
 * hang_provider.c - a provider whose calls never return, for qdsim's time
 * limit: its page's get loops for field 1, its set for every field, its
 * export HangProvider_Forever never returns at all, and HangProvider_Chatter
 * prints in an endless loop.
 */
#include <stdio.h>
#include <windows.h>

#include "qd_options.h"

static void forever(void) {
    volatile int spin = 1;
    while (spin)
        ;
}

static const char *const off_on[] = {"Off", "On"};
static const QdOptionsField fields[] = {
    {"Sound", "Whether it plays.", 2, off_on, 0},
    {"Stuck", "Its get never returns.", 2, off_on, 0},
};

static int QD_CDECL get(qd_int32 field, QdOptionsValue *value) {
    if (field == 1)
        forever();
    value->choice = 0;
    return 0;
}

static qd_int32 QD_CDECL set(qd_int32 field, qd_int32 choice, const char *text) {
    (void)field, (void)choice, (void)text;
    forever();
    return QD_SET_SAVED;
}

static const QdOptionsPage page = {"hanging", "Hanging", "Callbacks that never return.", 2, fields, get, set};

__declspec(dllexport) int QD_CDECL HangProvider_Register(void) {
    HMODULE module = GetModuleHandleA("tarvel_options.vrx");
    QdOptionsRegisterFn f =
        module ? (QdOptionsRegisterFn)(void (*)(void))GetProcAddress(module, "QdOptions_Register") : NULL;
    return f ? f(QD_OPTIONS_VERSION, &page) : 0;
}

__declspec(dllexport) int QD_CDECL HangProvider_Forever(void) {
    forever();
    return 0;
}

__declspec(dllexport) int QD_CDECL HangProvider_Chatter(void) {
    for (;;)
        printf("still here\n");
    return 0;
}
