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
    WCHAR wpath[MAX_PATH];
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
    /* What a thread_local destructor's runtime asks: its DLL, pinned. */
    CHECK(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                             (LPCWSTR)&check_module_lookup, &h));
    CHECK(h == self);
    CHECK(GetModuleHandleExW(0, L"KERNEL32.DLL", &h) && h == k32);
    CHECK(!GetModuleHandleExW(0, L"version.dll", &h) && h == NULL);
    CHECK_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);

    CHECK_EQ(GetModuleFileNameA(self, path, sizeof path), 27);
    CHECK_STR(path, "C:\\Game\\fixture_modules.dll");
    CHECK_EQ(GetModuleFileNameA(NULL, path, sizeof path), 16);
    CHECK_STR(path, "C:\\Game\\game.exe");
    /* Too small: cut and terminated, the result the buffer's size. */
    CHECK_EQ(GetModuleFileNameA(NULL, path, 8), 8);
    CHECK_STR(path, "C:\\Game");
    CHECK_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

    CHECK_EQ(GetModuleFileNameW(self, wpath, MAX_PATH), 27);
    CHECK(!wcscmp(wpath, L"C:\\Game\\fixture_modules.dll"));
    CHECK_EQ(GetModuleFileNameW(NULL, wpath, 8), 8);
    CHECK(!wcscmp(wpath, L"C:\\Game"));
    CHECK_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    CHECK_EQ(GetModuleFileNameW((HMODULE)0x1000, wpath, MAX_PATH), 0);
    CHECK_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

/* The game's image carries its headers: a patch checks the build it runs in
 * and finds the game's code by its sections. */
static void check_game_image(void) {
    const BYTE *game = (const BYTE *)GetModuleHandleA(NULL);
    const IMAGE_DOS_HEADER *dos = (const IMAGE_DOS_HEADER *)game;
    const IMAGE_NT_HEADERS32 *nt = (const IMAGE_NT_HEADERS32 *)(game + dos->e_lfanew);
    const IMAGE_SECTION_HEADER *text = IMAGE_FIRST_SECTION(nt);
    CHECK(game == (const BYTE *)0x400000);
    CHECK_EQ(dos->e_magic, IMAGE_DOS_SIGNATURE);
    CHECK_EQ(nt->Signature, IMAGE_NT_SIGNATURE);
    CHECK_EQ(nt->FileHeader.Machine, IMAGE_FILE_MACHINE_I386);
    CHECK(!(nt->FileHeader.Characteristics & IMAGE_FILE_DLL));
    CHECK_EQ(nt->OptionalHeader.Magic, IMAGE_NT_OPTIONAL_HDR32_MAGIC);
    CHECK_EQ(nt->OptionalHeader.ImageBase, 0x400000);
    CHECK_EQ(nt->OptionalHeader.SizeOfImage, 0x422000);
    CHECK_EQ(nt->FileHeader.NumberOfSections, 2);
    CHECK(!memcmp(text[0].Name, ".text", 6));
    CHECK(text[0].Characteristics & IMAGE_SCN_MEM_EXECUTE);
    /* The game's routines lie in its code section, its variables behind it. */
    CHECK(0x481a00 - 0x400000 - text[0].VirtualAddress < text[0].Misc.VirtualSize);
    CHECK(!memcmp(text[1].Name, ".data", 6));
    CHECK(0x726c18 - 0x400000 - text[1].VirtualAddress < text[1].Misc.VirtualSize);
    CHECK_EQ(text[1].VirtualAddress + text[1].Misc.VirtualSize, nt->OptionalHeader.SizeOfImage);
}

/* What a patch probes of Windows 7 and later answers as there. */
static void check_system_probes(void) {
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    BOOL wow64 = FALSE;
    CHECK(ntdll != NULL);
    CHECK(GetModuleHandleW(L"NTDLL") == ntdll);
    CHECK(GetProcAddress(ntdll, "NoSuchFunction") == NULL);
    CHECK_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    CHECK(GetProcAddress(GetModuleHandleA("kernel32.dll"), "IsWow64Process") == (FARPROC)IsWow64Process);
    CHECK(IsWow64Process(GetCurrentProcess(), &wow64));
    CHECK(wow64); /* 64-bit Windows 7: the game runs under WOW64 */
    CHECK(!IsWow64Process((HANDLE)0x1234, &wow64));
    CHECK_EQ(GetLastError(), ERROR_INVALID_HANDLE);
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

    OutputDebugStringA("patch ready\n");
    CHECK_STR(fixture_host->last_notice(), "debug||patch ready|0");
    OutputDebugStringW(L"wide ready \u00e9\n");
    CHECK_STR(fixture_host->last_notice(), "debug||wide ready \xc3\xa9|0");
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
    check_game_image();
    check_system_probes();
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
