/* The environment and temporary files: a patch finds the player's folders
 * through the environment (getenv("APPDATA"), %LOCALAPPDATA%), keeps its
 * settings there and makes scratch files in TEMP.  The user's folders lie
 * in "qdsim-user" of the game's folder, made as Windows has them. */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>
#include <windows.h>
#include "fixture.h"

#define USER "C:\\Game\\qdsim-user"

static void check_variables(void) {
    char buf[MAX_PATH];
    WCHAR wbuf[MAX_PATH];
    CHECK_EQ(GetEnvironmentVariableA("APPDATA", buf, sizeof buf), 34);
    CHECK_STR(buf, USER "\\AppData\\Roaming");
    CHECK_EQ(GetEnvironmentVariableA("appdata", buf, sizeof buf), 34); /* names ignore case */
    CHECK_EQ(GetEnvironmentVariableW(L"LocalAppData", wbuf, MAX_PATH), 32);
    CHECK(!wcscmp(wbuf, L"" USER "\\AppData\\Local"));
    CHECK_EQ(GetEnvironmentVariableA("USERPROFILE", buf, sizeof buf), 18);
    CHECK_STR(buf, USER);
    CHECK_EQ(GetEnvironmentVariableA("SystemRoot", buf, sizeof buf), 10);
    CHECK_STR(buf, "C:\\Windows");
    /* Too small: nothing copied, the answer is the size with the NUL. */
    strcpy(buf, "untouched");
    CHECK_EQ(GetEnvironmentVariableA("APPDATA", buf, 34), 35);
    CHECK_STR(buf, "untouched");
    CHECK_EQ(GetEnvironmentVariableW(L"OS", NULL, 0), 11);
    CHECK_EQ(GetEnvironmentVariableA("NO_SUCH_VARIABLE", buf, sizeof buf), 0);
    CHECK_EQ(GetLastError(), ERROR_ENVVAR_NOT_FOUND);

    CHECK(SetEnvironmentVariableA("MYPATCH_MODE", "fast"));
    CHECK_EQ(GetEnvironmentVariableA("MyPatch_Mode", buf, sizeof buf), 4);
    CHECK(SetEnvironmentVariableW(L"MYPATCH_MODE", L"slow"));
    CHECK_EQ(GetEnvironmentVariableW(L"MYPATCH_MODE", wbuf, MAX_PATH), 4);
    CHECK(!wcscmp(wbuf, L"slow"));
    CHECK(SetEnvironmentVariableA("MYPATCH_MODE", NULL));
    CHECK_EQ(GetEnvironmentVariableA("MYPATCH_MODE", buf, sizeof buf), 0);
    CHECK_EQ(GetLastError(), ERROR_ENVVAR_NOT_FOUND);
    CHECK(!SetEnvironmentVariableA("A=B", "x"));
    CHECK_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

static void check_expansion(void) {
    char buf[MAX_PATH];
    WCHAR wbuf[MAX_PATH];
    CHECK_EQ(ExpandEnvironmentStringsA("%APPDATA%\\MyPatch\\settings.ini", buf, sizeof buf), 56);
    CHECK_STR(buf, USER "\\AppData\\Roaming\\MyPatch\\settings.ini");
    /* An unknown name and a lone '%' stay as written. */
    CHECK_EQ(ExpandEnvironmentStringsA("%NOPE%-%OS%-100%", buf, sizeof buf), 23);
    CHECK_STR(buf, "%NOPE%-Windows_NT-100%");
    CHECK_EQ(ExpandEnvironmentStringsW(L"%windir%\\system32", wbuf, MAX_PATH), 20);
    CHECK(!wcscmp(wbuf, L"C:\\Windows\\system32"));
    /* Too small: the size it needs. */
    CHECK_EQ(ExpandEnvironmentStringsA("%windir%", buf, 4), 11);
}

static void check_crt(void) {
    const char *appdata = getenv("APPDATA");
    CHECK_STR(appdata, USER "\\AppData\\Roaming");
    CHECK(getenv("appdata") == appdata);
    CHECK(getenv("NO_SUCH_VARIABLE") == NULL);
    CHECK(_wgetenv(L"TEMP") != NULL && !wcscmp(_wgetenv(L"TEMP"), L"" USER "\\AppData\\Local\\Temp"));
    /* The C runtime's copy was taken when it started, as msvcrt's is. */
    CHECK(SetEnvironmentVariableA("MYPATCH_LATE", "1"));
    CHECK(getenv("MYPATCH_LATE") == NULL);
}

static void check_temp_files(void) {
    char dir[MAX_PATH], name[MAX_PATH], host[64];
    WCHAR wdir[MAX_PATH], wname[MAX_PATH];
    HANDLE h;
    FILE *f;
    CHECK_EQ(GetTempPathA(sizeof dir, dir), 38);
    CHECK_STR(dir, USER "\\AppData\\Local\\Temp\\");
    CHECK_EQ(GetTempPathA(10, dir), 39);
    CHECK_EQ(GetTempPathW(MAX_PATH, wdir), 38);
    CHECK(!wcscmp(wdir, L"" USER "\\AppData\\Local\\Temp\\"));
    GetTempPathA(sizeof dir, dir);

    /* Unique 0: a new empty file under the first free number. */
    CHECK_EQ(GetTempFileNameA(dir, "patch", 0, name), 1);
    CHECK_STR(name, USER "\\AppData\\Local\\Temp\\pat1.TMP");
    CHECK_EQ(fixture_host->host_file("qdsim-user/AppData/Local/Temp/pat1.TMP", host, sizeof host), 0);
    CHECK_EQ(GetTempFileNameW(wdir, L"pa", 0, wname), 2);
    CHECK(!wcscmp(wname, L"" USER "\\AppData\\Local\\Temp\\pa2.TMP"));
    /* A number given: the name only, no file. */
    CHECK_EQ(GetTempFileNameA(".", "x", 0xbeef, name), 0xbeef);
    CHECK_STR(name, ".\\xBEEF.TMP");
    CHECK_EQ(fixture_host->host_file("xBEEF.TMP", host, sizeof host), -1);
    CHECK_EQ(GetTempFileNameA("no_such_folder", "x", 0, name), 0);
    CHECK_EQ(GetLastError(), ERROR_DIRECTORY);

    /* The folders are there: a patch writes into them at once. */
    CHECK(CreateDirectoryA(USER "\\AppData\\Roaming\\MyPatch", NULL));
    f = fopen(USER "\\AppData\\Roaming\\MyPatch\\settings.ini", "w");
    CHECK(f != NULL && fputs("[Main]\n", f) >= 0);
    if (f)
        fclose(f);
    CHECK_EQ(fixture_host->host_file("qdsim-user/AppData/Roaming/MyPatch/settings.ini", host, sizeof host), 8);
    h = CreateFileA(USER "\\ProgramData\\shared.dat", GENERIC_WRITE, 0, NULL, CREATE_NEW, 0, NULL);
    CHECK(h != INVALID_HANDLE_VALUE);
    CloseHandle(h);
}

/* std::random_device reads rand_s, which mingw's runtime finds with
 * GetProcAddress. */
static void check_random(void) {
    typedef int(__cdecl * RandS)(unsigned *);
    RandS rand_s_ = (RandS)GetProcAddress(GetModuleHandleA("msvcrt.dll"), "rand_s");
    unsigned a = 0, b = 0, c = 0;
    CHECK(rand_s_ != NULL);
    if (!rand_s_)
        return;
    CHECK_EQ(rand_s_(&a), 0);
    CHECK_EQ(rand_s_(&b), 0);
    CHECK_EQ(rand_s_(&c), 0);
    CHECK(a != b || b != c); /* one chance in 2^64 of a false alarm */
    CHECK_EQ(rand_s_(NULL), EINVAL);
}

void run_checks(void) {
    check_variables();
    check_expansion();
    check_crt();
    check_temp_files();
    check_random();
}
