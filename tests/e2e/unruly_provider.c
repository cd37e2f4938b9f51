/*
 * unruly_provider.c - a patch whose callbacks break the rules the way real
 * ones do, one registration each, for what the player sees after each:
 *   "Stdcall"   get and set declared __stdcall (they pop their arguments);
 *   "Precision" get sets the x87 unit to single precision and leaves it so;
 *   "First"     get faults on its first call;
 *   "Fifth"     get faults on its fifth call;
 *   "Saving"    set faults;
 *   "Careful"   get faults and catches the fault with a handler of its own;
 *   "Thrown"    get throws a C++ exception on every second call and catches
 *               it (unruly_throwing.cpp).
 * Each page has one field, so the root list shows every value in each frame.
 */
#define __MINGW_EXCPT_DEFINE_PSDK 1
#include <excpt.h>
#include <windows.h>

#include "qd_options.h"

static const char *const off_on[] = {"Off", "On"};
static const QdOptionsField mode[] = {{"Mode", "Off or on.", 2, off_on, 0}};
static qd_int32 stored;

static void fault(void) { *(volatile int *)0 = 1; }

static int QD_CDECL get_stored(qd_int32 field, QdOptionsValue *value) {
    (void)field;
    value->choice = stored;
    return 0;
}

static qd_int32 QD_CDECL set_stored(qd_int32 field, qd_int32 choice, const char *text) {
    (void)field, (void)text;
    stored = choice;
    return QD_SET_SAVED;
}

static int __stdcall stdcall_get(qd_int32 field, QdOptionsValue *value) { return get_stored(field, value); }

static qd_int32 __stdcall stdcall_set(qd_int32 field, qd_int32 choice, const char *text) {
    return set_stored(field, choice, text);
}

static int QD_CDECL precision_get(qd_int32 field, QdOptionsValue *value) {
    unsigned short single = 0x007f;
    __asm__ __volatile__("fldcw %0" : : "m"(single));
    return get_stored(field, value);
}

static int first_gets, fifth_gets;

static int QD_CDECL first_get(qd_int32 field, QdOptionsValue *value) {
    if (++first_gets == 1)
        fault();
    return get_stored(field, value);
}

static int QD_CDECL fifth_get(qd_int32 field, QdOptionsValue *value) {
    if (++fifth_gets == 5)
        fault();
    return get_stored(field, value);
}

static qd_int32 QD_CDECL faulting_set(qd_int32 field, qd_int32 choice, const char *text) {
    (void)field, (void)choice, (void)text;
    fault();
    return QD_SET_SAVED;
}

/* The handler of "Careful": steps over the two-byte store that faulted. */
static int caught;

static EXCEPTION_DISPOSITION skip_store(struct _EXCEPTION_RECORD *record, void *frame, struct _CONTEXT *context,
                                        void *dispatcher) {
    (void)frame, (void)dispatcher;
    if (record->ExceptionFlags || record->ExceptionCode != EXCEPTION_ACCESS_VIOLATION)
        return ExceptionContinueSearch;
    caught++;
    context->Eip += 2;
    return ExceptionContinueExecution;
}

static int QD_CDECL careful_get(qd_int32 field, QdOptionsValue *value) {
    (void)field;
    __try1(skip_store) __asm__ __volatile__("xorl %%eax, %%eax\n\tmovl %%eax, (%%eax)"
                                            :
                                            :
                                            : "eax", "memory"); /* 89 00 */
    __except1 value->choice = caught > 0;
    return 0;
}

int QD_CDECL thrown_get(qd_int32 field, QdOptionsValue *value);

static const QdOptionsPage pages[] = {
    {"stdcall", "Stdcall", "Callbacks declared __stdcall.", 1, mode, (QdOptionsGetFn)(void *)stdcall_get,
     (QdOptionsSetFn)(void *)stdcall_set},
    {"precision", "Precision", "A get that changes the x87 control word.", 1, mode, precision_get, set_stored},
    {"first", "First", "A get that faults on its first call.", 1, mode, first_get, set_stored},
    {"fifth", "Fifth", "A get that faults on its fifth call.", 1, mode, fifth_get, set_stored},
    {"saving", "Saving", "A set that faults.", 1, mode, get_stored, faulting_set},
    {"careful", "Careful", "A get that catches its own fault.", 1, mode, careful_get, set_stored},
    {"thrown", "Thrown", "A get that throws and catches a C++ exception.", 1, mode, thrown_get, set_stored},
};

__declspec(dllexport) int QD_CDECL UnrulyProvider_Register(void) {
    HMODULE module = GetModuleHandleA("tarvel_options.vrx");
    QdOptionsRegisterFn f =
        module ? (QdOptionsRegisterFn)(void (*)(void))GetProcAddress(module, "QdOptions_Register") : NULL;
    int accepted = 0;
    unsigned i;
    for (i = 0; f && i < sizeof pages / sizeof pages[0]; i++)
        accepted += f(QD_OPTIONS_VERSION, &pages[i]);
    return accepted;
}
