/*
 * guard_provider.c - four registrations whose get misbehaves in the ways the
 * module's guard must survive under Windows' own exception dispatch: one
 * faults, one raises a noncontinuable exception, one is stdcall (it pops its
 * own arguments), and one works.  Every get counts its calls.
 */
#include <windows.h>

#include "qd_options.h"

enum { WORKING, FAULTING, NONCONTINUABLE, STDCALL, PAGES };
static LONG calls[PAGES];

static const char *const off_on[] = {"Off", "On"};
static const QdOptionsField field = {"Value", "", 2, off_on, 0};

static qd_int32 QD_CDECL set(qd_int32 f, qd_int32 choice, const char *text) {
    (void)f, (void)choice, (void)text;
    return QD_SET_SAVED;
}

static int QD_CDECL get_working(qd_int32 f, QdOptionsValue *value) {
    (void)f;
    ++calls[WORKING];
    value->choice = 1;
    return 0;
}

static int QD_CDECL get_faulting(qd_int32 f, QdOptionsValue *value) {
    (void)f, (void)value;
    ++calls[FAULTING];
    *(volatile int *)0 = 1;
    return 0;
}

static int QD_CDECL get_noncontinuable(qd_int32 f, QdOptionsValue *value) {
    (void)f, (void)value;
    ++calls[NONCONTINUABLE];
    RaiseException(0xe0000001, EXCEPTION_NONCONTINUABLE, 0, NULL);
    return 0;
}

static int __stdcall get_stdcall(qd_int32 f, QdOptionsValue *value) {
    (void)f;
    ++calls[STDCALL];
    value->choice = 1;
    return 0;
}

static const QdOptionsPage pages[PAGES] = {
    {"working", "Working", "", 1, &field, get_working, set},
    {"faulting", "Faulting", "", 1, &field, get_faulting, set},
    {"noncontinuable", "Noncontinuable", "", 1, &field, get_noncontinuable, set},
    {"stdcall", "Stdcall", "", 1, &field, (QdOptionsGetFn)(void *)get_stdcall, set},
};

/* The number of registrations accepted. */
__declspec(dllexport) int __cdecl GuardProvider_Register(void) {
    typedef int(QD_CDECL * RegisterFn)(qd_int32, const QdOptionsPage *);
    HMODULE module = GetModuleHandleA("tarvel_options.vrx");
    RegisterFn reg = module ? (RegisterFn)(void *)GetProcAddress(module, "QdOptions_Register") : NULL;
    int accepted = 0, i;
    for (i = 0; reg && i < PAGES; ++i)
        accepted += reg(QD_OPTIONS_VERSION, &pages[i]);
    return accepted;
}

/* How often page `page` (0 working, 1 faulting, 2 noncontinuable, 3 stdcall) had its get called. */
__declspec(dllexport) int __cdecl GuardProvider_Calls(int page) { return page >= 0 && page < PAGES ? calls[page] : -1; }
