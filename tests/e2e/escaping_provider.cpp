// escaping_provider.cpp - a C++ patch built with mingw-w64, the runtime
// linked in statically.  "Parsed" reads a number with std::stoi and catches
// what it throws; "Escaping" lets std::stoi's exception leave its get,
// which mingw's runtime answers by ending the process: its exceptions
// unwind by the DLL's own tables and never reach the exception chain, so
// no guard outside the DLL ever sees them.
#include <stdexcept>
#include <string>
#include <windows.h>

#include "qd_options.h"

static const char *const off_on[] = {"Off", "On"};
static const QdOptionsField mode[] = {{"Mode", "Off or on.", 2, off_on, 0}};
static std::string ini_text = "on"; // as a hand-edited ini file might hold it

static int QD_CDECL parsed_get(qd_int32, QdOptionsValue *value) {
    try {
        value->choice = std::stoi(ini_text) != 0;
    } catch (const std::invalid_argument &) {
        value->choice = 0;
    }
    return 0;
}

static int QD_CDECL escaping_get(qd_int32, QdOptionsValue *value) {
    value->choice = std::stoi(ini_text) != 0;
    return 0;
}

static qd_int32 QD_CDECL set_mode(qd_int32, qd_int32, const char *) { return QD_SET_SAVED; }

static const QdOptionsPage pages[] = {
    {"parsed", "Parsed", "A get that catches its own C++ exception.", 1, mode, parsed_get, set_mode},
    {"escaping", "Escaping", "A get whose C++ exception leaves it.", 1, mode, escaping_get, set_mode},
};

extern "C" __declspec(dllexport) int QD_CDECL EscapingProvider_Register(void) {
    HMODULE module = GetModuleHandleA("tarvel_options.vrx");
    QdOptionsRegisterFn f = module ? reinterpret_cast<QdOptionsRegisterFn>(
                                         reinterpret_cast<void *>(GetProcAddress(module, "QdOptions_Register")))
                                   : nullptr;
    int accepted = 0;
    for (const QdOptionsPage &page : pages)
        accepted += f ? f(QD_OPTIONS_VERSION, &page) : 0;
    return accepted;
}
