/* What MSVC's runtime gives a DLL and clang in MSVC mode, linked with
 * /nodefaultlib, does not: the entry point, which calls the DLL's own DllMain
 * when it has one (as MSVC's does, through /alternatename), and _fltused, the
 * symbol that code using floating point refers to. */
#include <windows.h>

int _fltused = 0;

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

BOOL WINAPI qd_default_DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    (void)instance;
    (void)reason;
    (void)reserved;
    return TRUE;
}
#pragma comment(linker, "/alternatename:_DllMain@12=_qd_default_DllMain@12")

BOOL WINAPI _DllMainCRTStartup(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    return DllMain(instance, reason, reserved);
}
