// Built for Windows: the layer declares the five calls it makes itself and
// leaves <windows.h> out; a patch's own <windows.h>, before or after the
// layer, declares them alike.
#ifdef WINDOWS_H_FIRST
#include <windows.h>
#endif
#include "qd_options.hpp"
#ifndef WINDOWS_H_FIRST
#ifdef _WINDOWS_
#error qd_options.hpp included <windows.h>
#endif
#include <windows.h>
#endif

FARPROC find_register() {
    HMODULE tarvel = GetModuleHandleA("tarvel_options.vrx");
    return tarvel ? GetProcAddress(tarvel, "QdOptions_Register") : nullptr;
}
