/* A patch that shows its own version, read from its version resource, and
 * writes its default settings from a data block it carries inside when the
 * player has none yet. */
#include <stdio.h>
#include <string.h>
#include <windows.h>
#include "selftest.h"

/* This DLL's own handle, set in DllMain. A null handle would make the resource calls search the
   game's executable instead. */
static HMODULE self;

/* Returns a pointer into the loaded module, valid while the DLL stays loaded and not to be freed.
   When nothing is found, the size is left as it was. */
static const void *resource(const char *name, const char *type, DWORD *size) {
    HRSRC found = FindResourceA(self, name, type);
    if (!found)
        return NULL;
    *size = SizeofResource(self, found);
    return LockResource(LoadResource(self, found));
}

__declspec(dllexport) int __cdecl Selftest(void) {
    char version[32], path[MAX_PATH];
    DWORD size = 0, written = 0;
    const BYTE *info;
    const VS_FIXEDFILEINFO *fixed;
    const char *defaults;
    HANDLE h;
    selftest_failures = 0;

    info = (const BYTE *)resource(MAKEINTRESOURCEA(VS_VERSION_INFO), (const char *)RT_VERSION, &size);
    /* The 40 is three WORDs (6 bytes) and 16 wide characters with the terminator (32 bytes), 38 in
       all, padded to a multiple of 4. */
    if (!EXPECT(info != NULL && size > 40 + sizeof *fixed))
        return selftest_failures;
    fixed = (const VS_FIXEDFILEINFO *)(info + 40); /* behind the header and the key "VS_VERSION_INFO" */
    EXPECT(fixed->dwSignature == VS_FFI_SIGNATURE);
    /* Shows the first, second and fourth parts of the version; the third, the high word of
       dwFileVersionLS, is left out. */
    _snprintf(version, sizeof version, "%u.%u.%u", (unsigned)HIWORD(fixed->dwFileVersionMS),
              (unsigned)LOWORD(fixed->dwFileVersionMS), (unsigned)LOWORD(fixed->dwFileVersionLS));
    EXPECT(strcmp(version, "2.5.17") == 0);

    defaults = (const char *)resource("DEFAULTS", (const char *)RT_RCDATA, &size);
    EXPECT(defaults != NULL && size >= 17 && memcmp(defaults, "[Main]\r\nspeed=3\r\n", 17) == 0);
    GetModuleFileNameA(self, path, sizeof path);
    strcpy(strrchr(path, '\\') + 1, "version_info.ini");
    /* CREATE_NEW fails when the file exists, so a player's settings are not overwritten; a second
       run in the same folder counts as a failed check. */
    h = CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
    if (EXPECT(h != INVALID_HANDLE_VALUE)) {
        EXPECT(WriteFile(h, defaults, size, &written, NULL) && written == size);
        /* The file was opened without sharing, so it must be closed before the profile call can
           read it. */
        CloseHandle(h);
    }
    EXPECT(GetPrivateProfileIntA("Main", "speed", 0, path) == 3);
    return selftest_failures;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH)
        self = instance;
    return TRUE;
}
