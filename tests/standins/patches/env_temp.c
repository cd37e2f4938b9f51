/* A patch that keeps its settings in the player's folders, found through
 * the environment as authors do: getenv("APPDATA"), %LOCALAPPDATA%, the
 * wide variable for a path with any character, and a scratch file in TEMP
 * written and renamed into place. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>
#include "selftest.h"

static int save_settings(const char *dir) {
    char temp_dir[MAX_PATH], temp[MAX_PATH], final_path[MAX_PATH];
    FILE *f;
    if (!EXPECT(GetTempPathA(sizeof temp_dir, temp_dir) > 0) || !EXPECT(GetTempFileNameA(temp_dir, "cfg", 0, temp)))
        return 0;
    f = fopen(temp, "w");
    if (!EXPECT(f != NULL))
        return 0;
    fputs("[Main]\nspeed=3\n", f);
    fclose(f);
    _snprintf(final_path, sizeof final_path, "%s\\settings.ini", dir);
    return EXPECT(MoveFileExA(temp, final_path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED));
}

__declspec(dllexport) int __cdecl Selftest(void) {
    char dir[MAX_PATH], expanded[MAX_PATH], speed[8];
    WCHAR wide[MAX_PATH];
    const char *appdata = getenv("APPDATA");
    selftest_failures = 0;
    if (!EXPECT(appdata != NULL))
        return selftest_failures;
    _snprintf(dir, sizeof dir, "%s\\EnvPatch", appdata);
    EXPECT(CreateDirectoryA(dir, NULL) || GetLastError() == ERROR_ALREADY_EXISTS);
    EXPECT(save_settings(dir));
    EXPECT(GetPrivateProfileStringA("Main", "speed", "", speed, sizeof speed, strcat(dir, "\\settings.ini")) == 1);
    EXPECT(strcmp(speed, "3") == 0);

    EXPECT(ExpandEnvironmentStringsA("%LOCALAPPDATA%\\EnvPatch", expanded, sizeof expanded) > 10);
    EXPECT(CreateDirectoryA(expanded, NULL) || GetLastError() == ERROR_ALREADY_EXISTS);
    EXPECT(GetEnvironmentVariableW(L"USERPROFILE", wide, MAX_PATH) > 0);
    EXPECT(GetFileAttributesW(wide) & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT(GetEnvironmentVariableA("ENVPATCH_DEBUG", dir, sizeof dir) == 0);
    EXPECT(GetLastError() == ERROR_ENVVAR_NOT_FOUND);
    return selftest_failures;
}
