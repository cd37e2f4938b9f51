/*
 * overflow_provider.c - gets that recurse without end and run out of stack,
 * for what the player sees after a stack overflow, and after a second one:
 *   "Deep"    get recurses on its first call;
 *   "Deeper"  get recurses on its second call;
 *   "Steady"  get always answers "On".
 * The first overflow spends the stack's guard page; the module puts it back,
 * so the second is taken as the first was and Steady goes on answering.
 */
#include <windows.h>

#include "qd_options.h"

static const char *const off_on[] = {"Off", "On"};
static const QdOptionsField mode[] = {{"Mode", "Off or on.", 2, off_on, 0}};
/* Calls itself until the stack runs out; the call is its only instruction,
 * so the overflow happens at the same place wherever the stack starts. */
__asm__(".text\n"
        "_recurse:\n"
        "  call _recurse\n");
int recurse(void);

static int deep_gets, deeper_gets;

static int QD_CDECL deep_get(qd_int32 field, QdOptionsValue *value) {
    (void)field;
    value->choice = ++deep_gets == 1 ? recurse() & 1 : 1;
    return 0;
}

static int QD_CDECL deeper_get(qd_int32 field, QdOptionsValue *value) {
    (void)field;
    value->choice = ++deeper_gets == 2 ? recurse() & 1 : 1;
    return 0;
}

static int QD_CDECL steady_get(qd_int32 field, QdOptionsValue *value) {
    (void)field;
    value->choice = 1;
    return 0;
}

static qd_int32 QD_CDECL set_nothing(qd_int32 field, qd_int32 choice, const char *text) {
    (void)field, (void)choice, (void)text;
    return QD_SET_SAVED;
}

static const QdOptionsPage pages[] = {
    {"deep", "Deep", "A get that recurses on its first call.", 1, mode, deep_get, set_nothing},
    {"deeper", "Deeper", "A get that recurses on its second call.", 1, mode, deeper_get, set_nothing},
    {"steady", "Steady", "A get that always answers.", 1, mode, steady_get, set_nothing},
};

__declspec(dllexport) int QD_CDECL OverflowProvider_Register(void) {
    HMODULE module = GetModuleHandleA("tarvel_options.vrx");
    QdOptionsRegisterFn f =
        module ? (QdOptionsRegisterFn)(void (*)(void))GetProcAddress(module, "QdOptions_Register") : NULL;
    int accepted = 0;
    unsigned i;
    for (i = 0; f && i < sizeof pages / sizeof pages[0]; i++)
        accepted += f(QD_OPTIONS_VERSION, &pages[i]);
    return accepted;
}
