/*
 * rebuilt_provider.c - the example provider as its author might have rebuilt
 * it: the same registration export, a different description.  The preview's
 * test copies it over the DLL the preview watches.
 */
#include <windows.h>

#include "qd_options.h"

static qd_int32 level = 0;
static const char *const level_options[] = {"Low", "High"};
static const QdOptionsField fields[] = {{"Level", "Only one setting now.", 2, level_options, 0}};

static int QD_CDECL rebuilt_get(qd_int32 field, QdOptionsValue *value) {
    (void)field;
    value->choice = level;
    return 0;
}

static qd_int32 QD_CDECL rebuilt_set(qd_int32 field, qd_int32 choice, const char *text) {
    (void)field;
    (void)text;
    level = choice;
    return QD_SET_SAVED;
}

static const QdOptionsPage page = {"example", "Rebuilt provider", "The second build.", 1,
                                   fields,    rebuilt_get,        rebuilt_set};

__declspec(dllexport) int QD_CDECL ExampleProvider_Register(void) {
    HMODULE options = GetModuleHandleA("tarvel_options.vrx");
    QdOptionsRegisterFn register_page;

    if (!options)
        return 0;
    register_page = (QdOptionsRegisterFn)(void *)GetProcAddress(options, "QdOptions_Register");
    return register_page ? register_page(QD_OPTIONS_VERSION, &page) : 0;
}
