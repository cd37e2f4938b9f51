/*
 * crash_provider.c - a provider whose callbacks fault, for qdsim's report of
 * where a crash happened: its page's get faults for field 1 and its set for
 * every field.  Built with CRASH_IN_DLLMAIN as crash_dllmain.dll, whose
 * entry point faults instead; with CRASH_IN_GROUP as crash_group.dll, where
 * the page is the second of group "camera", after a page that works.
 */
#include <windows.h>

#include "qd_options.h"

static void fault(void) { *(volatile int *)0 = 1; }

static const char *const off_on[] = {"Off", "On"};
static const QdOptionsField fields[] = {
    {"Sound", "Whether it plays.", 2, off_on, 0},
    {"Faulty", "Its get faults.", 2, off_on, 0},
};

static int QD_CDECL get(qd_int32 field, QdOptionsValue *value) {
    if (field == 1)
        fault();
    value->choice = 0;
    return 0;
}

static qd_int32 QD_CDECL set(qd_int32 field, qd_int32 choice, const char *text) {
    (void)field, (void)choice, (void)text;
    fault();
    return QD_SET_SAVED;
}

#ifndef CRASH_IN_GROUP
static const QdOptionsPage page = {"crashing", "Crashing", "Callbacks that fault.", 2, fields, get, set};
#endif

#ifdef CRASH_IN_GROUP
static int QD_CDECL get_sound(qd_int32 field, QdOptionsValue *value) {
    (void)field;
    value->choice = 0;
    return 0;
}

static qd_int32 QD_CDECL set_sound(qd_int32 field, qd_int32 choice, const char *text) {
    (void)field, (void)choice, (void)text;
    return QD_SET_SAVED;
}

static const QdOptionsPage pages[] = {
    {"general", "General", "Works.", 2, fields, get_sound, set_sound},
    {"tuning", "Tuning", "Faults.", 2, fields, get, set},
};
static const QdOptionsGroup group = {"camera", "Camera", "A page that works and one that faults.", 2, pages, NULL};

__declspec(dllexport) int QD_CDECL CrashProvider_Register(void) {
    HMODULE module = GetModuleHandleA("tarvel_options.vrx");
    QdOptionsRegisterGroupFn f =
        module ? (QdOptionsRegisterGroupFn)(void (*)(void))GetProcAddress(module, "QdOptions_RegisterGroup") : NULL;
    return f ? f(QD_OPTIONS_VERSION, &group) : 0;
}
#else
__declspec(dllexport) int QD_CDECL CrashProvider_Register(void) {
    HMODULE module = GetModuleHandleA("tarvel_options.vrx");
    QdOptionsRegisterFn f =
        module ? (QdOptionsRegisterFn)(void (*)(void))GetProcAddress(module, "QdOptions_Register") : NULL;
    return f ? f(QD_OPTIONS_VERSION, &page) : 0;
}
#endif

#ifdef CRASH_IN_DLLMAIN
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance, (void)reserved;
    if (reason == DLL_PROCESS_ATTACH)
        fault();
    return TRUE;
}
#endif
