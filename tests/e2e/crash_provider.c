/*
 * crash_provider.c - a provider whose callbacks fault, for qdsim's report of
 * where a crash happened: its page's get faults for field 1 and its set for
 * every field.  Built with CRASH_IN_DLLMAIN as crash_dllmain.dll, whose
 * entry point faults instead.
 */
#include <windows.h>

#include "qd_options.h"

static void fault(void)
{
    *(volatile int *)0 = 1;
}

static const char *const off_on[] = {"Off", "On"};
static const QdOptionsField fields[] = {
    {"Sound", "Whether it plays.", 2, off_on, 0},
    {"Faulty", "Its get faults.", 2, off_on, 0},
};

static int QD_CDECL get(qd_int32 field, QdOptionsValue *value)
{
    if (field == 1)
        fault();
    value->choice = 0;
    return 0;
}

static qd_int32 QD_CDECL set(qd_int32 field, qd_int32 choice, const char *text)
{
    (void)field, (void)choice, (void)text;
    fault();
    return QD_SET_SAVED;
}

static const QdOptionsPage page = {"crashing", "Crashing", "Callbacks that fault.", 2, fields, get, set};

__declspec(dllexport) int QD_CDECL CrashProvider_Register(void)
{
    HMODULE module = GetModuleHandleA("tarvel_options.vrx");
    QdOptionsRegisterFn f =
        module ? (QdOptionsRegisterFn)(void (*)(void))GetProcAddress(module, "QdOptions_Register") : NULL;
    return f ? f(QD_OPTIONS_VERSION, &page) : 0;
}

#ifdef CRASH_IN_DLLMAIN
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    (void)instance, (void)reserved;
    if (reason == DLL_PROCESS_ATTACH)
        fault();
    return TRUE;
}
#endif
