/* A patch that works with wide paths: its own folder from
 * GetModuleFileNameW, a log file whose name is not ASCII, its presets
 * listed with FindFirstFileW, and the C runtime's wide calls on them. */
#include <stdio.h>
#include <sys/stat.h>
#include <wchar.h>
#include <windows.h>
#include "selftest.h"

/* Filled by make_folder() and ending in a backslash; the paths below are built by appending to it,
   so that call must come first. */
static WCHAR folder[MAX_PATH];

static void make_folder(void) {
    DWORD n = GetModuleFileNameW(NULL, folder, MAX_PATH);
    /* Cuts the executable's name but keeps the backslash: "C:\Game\game.exe" has 16 characters and
       n stops at 8. A failed call gives n = 0 and an empty folder. */
    while (n && folder[n - 1] != L'\\')
        --n;
    folder[n] = 0;
}

__declspec(dllexport) int __cdecl Selftest(void) {
    WCHAR path[MAX_PATH];
    WIN32_FIND_DATAW found;
    struct _stat64 st;
    HANDLE h;
    DWORD written;
    int presets = 0;
    HMODULE self = NULL;
    FILE *f;
    selftest_failures = 0;
    make_folder();
    EXPECT(wcscmp(folder, L"C:\\Game\\") == 0);
    /* Finds the DLL that contains make_folder's address. The reference count is unchanged, so no
       FreeLibrary is due. */
    EXPECT(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              (LPCWSTR)&make_folder, &self));
    EXPECT(GetModuleFileNameW(self, path, MAX_PATH) > 8 && wcsstr(path, L"wide_files") != NULL);

    /* "Journal – Ærø.log": an en dash and Danish letters. */
    _snwprintf(path, MAX_PATH, L"%lsJournal \x2013 \x00c6r\x00f8.log", folder);
    /* CREATE_ALWAYS empties a log left from before, so the sizes 9 and 16 below hold on each run. */
    h = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (EXPECT(h != INVALID_HANDLE_VALUE)) {
        EXPECT(WriteFile(h, "started\r\n", 9, &written, NULL) && written == 9);
        CloseHandle(h);
    }
    EXPECT(_wstat64(path, &st) == 0 && st.st_size == 9);
    /* Binary mode keeps "\r\n" as two bytes: 7 more on top of 9 make 16. Text mode would turn the
       "\n" into a second CR LF pair. */
    f = _wfopen(path, L"ab");
    if (EXPECT(f != NULL)) {
        fputs("ended\r\n", f);
        fclose(f);
    }
    EXPECT(_wstat64(path, &st) == 0 && st.st_size == 16);

    _snwprintf(path, MAX_PATH, L"%lspresets", folder);
    EXPECT(CreateDirectoryW(path, NULL) || GetLastError() == ERROR_ALREADY_EXISTS);
    _snwprintf(path, MAX_PATH, L"%lspresets\\\x00e9t\x00e9.preset", folder);
    h = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    EXPECT(h != INVALID_HANDLE_VALUE);
    CloseHandle(h);
    _snwprintf(path, MAX_PATH, L"%lspresets\\*.preset", folder);
    h = FindFirstFileW(path, &found);
    /* FindFirstFileW has already filled in the first match, so the loop tests it before asking for
       the next. */
    if (EXPECT(h != INVALID_HANDLE_VALUE)) {
        do
            presets += wcscmp(found.cFileName, L"\x00e9t\x00e9.preset") == 0;
        while (FindNextFileW(h, &found));
        FindClose(h);
    }
    EXPECT(presets == 1);
    return selftest_failures;
}
