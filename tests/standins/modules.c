/* Modules and the process: module handles and names, exports, the last
 * error and thread-local slots, and what a patch asks about the process it
 * runs in. */
#include <string.h>
#include <windows.h>
#include "fixture.h"

static HMODULE self;
static BOOL thread_calls_disabled;
static DWORD thread_calls_error;

static void check_module_lookup(void) {
    HMODULE k32 = GetModuleHandleA("kernel32.dll"), h = NULL;
    char path[MAX_PATH];
    CHECK(k32 != NULL);
    CHECK(GetModuleHandleA("KERNEL32") == k32); /* ".dll" implied, any case */
    CHECK(GetModuleHandleW(L"kernel32.dll") == k32);
    CHECK(GetModuleHandleA(NULL) == GetModuleHandleW(NULL)); /* the game */
    CHECK(GetModuleHandleA("version.dll") == NULL);
    CHECK_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    CHECK(GetProcAddress(k32, "GetLastError") == (FARPROC)GetLastError);
    CHECK(GetProcAddress(k32, "getlasterror") == NULL); /* export names are exact */
    CHECK_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    CHECK(GetProcAddress(self, "fixture_run") != NULL);

    CHECK(LoadLibraryA("kernel32.dll") == k32);
    CHECK(LoadLibraryW(L"kernel32") == k32);
    CHECK(FreeLibrary(k32));
    CHECK(LoadLibraryA("d3dx9_43.dll") == NULL); /* nothing is loaded from disk */
    CHECK_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);

    /* A patch finds its own DLL from an address inside it. */
    CHECK(GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                             (LPCSTR)&check_module_lookup, &h));
    CHECK(h == self);
    CHECK(!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, (LPCSTR)16, &h));
    CHECK(h == NULL);
    CHECK(GetModuleHandleExA(0, "kernel32.dll", &h) && h == k32);

    CHECK_EQ(GetModuleFileNameA(self, path, sizeof path), 27);
    CHECK_STR(path, "C:\\Game\\fixture_modules.dll");
    CHECK_EQ(GetModuleFileNameA(NULL, path, sizeof path), 16);
    CHECK_STR(path, "C:\\Game\\game.exe");
    /* Too small: cut and terminated, the result the buffer's size. */
    CHECK_EQ(GetModuleFileNameA(NULL, path, 8), 8);
    CHECK_STR(path, "C:\\Game");
    CHECK_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

static void check_errors_and_slots(void) {
    DWORD a, b;
    SetLastError(1234);
    CHECK_EQ(GetLastError(), 1234);
    a = TlsAlloc();
    b = TlsAlloc();
    CHECK(a != TLS_OUT_OF_INDEXES && b != TLS_OUT_OF_INDEXES && a != b);
    CHECK(TlsGetValue(a) == NULL);
    CHECK(TlsSetValue(a, (void *)0xfeed));
    SetLastError(5);
    CHECK(TlsGetValue(a) == (void *)0xfeed);
    CHECK_EQ(GetLastError(), 0); /* so that a stored null is told from a failure */
    CHECK(TlsFree(a));
    CHECK(TlsFree(b));
    CHECK(!TlsFree(b));
    CHECK_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    SetLastError(5);
    CHECK(TlsGetValue(1000) == NULL); /* one of Windows' 1024 expansion slots, none in use */
    CHECK_EQ(GetLastError(), 0);
    CHECK(TlsGetValue(1088) == NULL); /* past the 64 slots and the expansion slots */
    CHECK_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

static void check_process(void) {
    OSVERSIONINFOA version;
    char buf[64], *message = NULL;
    CHECK(GetCurrentProcess() == (HANDLE)-1);
    CHECK(GetCurrentProcessId() != 0);
    CHECK(GetCurrentThreadId() != 0);
    CHECK(!IsDebuggerPresent());
    CHECK_EQ(GetVersion() & 0xff, 6); /* Windows 7 */
    version.dwOSVersionInfoSize = sizeof version;
    CHECK(GetVersionExA(&version));
    CHECK_EQ(version.dwMajorVersion, 6);
    CHECK_EQ(version.dwMinorVersion, 1);
    version.dwOSVersionInfoSize = 20;
    CHECK(!GetVersionExA(&version));
    CHECK_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    CHECK_STR(GetCommandLineA(), "\"C:\\Game\\game.exe\"");
    CHECK_EQ(GetEnvironmentVariableA("PATH", buf, sizeof buf), 0); /* the game's environment is empty */
    CHECK_EQ(GetLastError(), ERROR_ENVVAR_NOT_FOUND);

    OutputDebugStringA("patch ready\n");
    CHECK_STR(fixture_host->last_notice(), "debug||patch ready|0");
    CHECK_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS,
                            NULL, ERROR_FILE_NOT_FOUND, 0, (LPSTR)&message, 0, NULL),
             44);
    CHECK_STR(message, "The system cannot find the file specified.\r\n");
    LocalFree(message);
    CHECK_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, NULL, ERROR_FILE_NOT_FOUND, 0, buf, 10, NULL), 0);
    CHECK_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    CHECK_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, NULL, 0x2fffffff, 0, buf, sizeof buf, NULL), 0);
    CHECK_EQ(GetLastError(), ERROR_MR_MID_NOT_FOUND);
}

void run_checks(void) {
    /* Refused: a mingw DLL has static TLS (a TLS directory). */
    CHECK(!thread_calls_disabled);
    CHECK_EQ(thread_calls_error, ERROR_MOD_NOT_FOUND);
    check_module_lookup();
    check_errors_and_slots();
    check_process();
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) {
        self = instance;
        thread_calls_disabled = DisableThreadLibraryCalls(instance);
        thread_calls_error = GetLastError();
    }
    return TRUE;
}
