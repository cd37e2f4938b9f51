// Load-time entry: nothing to set up.  All state is static and starts zeroed;
// the hooks are written later, when the loader calls Qd_Apply.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
