/* Profile strings: a patch's ini file read and written with the
 * GetPrivateProfile and WritePrivateProfileString calls.  The game's folder
 * holds the host's settings.ini (run_fixture.cpp). */
#include <string.h>
#include <windows.h>
#include "fixture.h"

#define INI ".\\settings.ini"

/* A list of strings ended by an empty one, as one string joined by '|'. */
static const char *joined(const char *list, char *out) {
    char *o = out;
    for (; *list; list += strlen(list) + 1) {
        if (o != out)
            *o++ = '|';
        strcpy(o, list);
        o += strlen(o);
    }
    *o = 0;
    return out;
}

static void check_reading(void) {
    char buf[64];
    struct {
        const char *section, *key, *want;
    } values[] = {
        {"Sound", "Volume", "7"},            /* blanks around '=' dropped */
        {"sound", "VOLUME", "7"},            /* names ignore case */
        {"Player", "Title", "Captain Nemo"}, /* enclosing quotes dropped */
        {"Player", "Empty", ""},
        {"Player", "Missing", "fallback"},
        {"Nowhere", "Volume", "fallback"},
    };
    size_t i;
    for (i = 0; i < sizeof values / sizeof *values; ++i) {
        DWORD n = GetPrivateProfileStringA(values[i].section, values[i].key, "fallback", buf, sizeof buf, INI);
        CHECK_STR(buf, values[i].want);
        CHECK_EQ(n, strlen(values[i].want));
    }
    /* Too small: cut to the buffer, the result its size less one. */
    CHECK_EQ(GetPrivateProfileStringA("Player", "Title", "", buf, 8, INI), 7);
    CHECK_STR(buf, "Captain");
    CHECK_EQ(GetPrivateProfileStringA("Player", "Missing", NULL, buf, sizeof buf, INI), 0);
    CHECK_STR(buf, "");
    /* A missing file gives the default, and says why. */
    CHECK_EQ(GetPrivateProfileStringA("Sound", "Volume", "d", buf, sizeof buf, ".\\missing.ini"), 1);
    CHECK_STR(buf, "d");
    CHECK_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    /* A file named without a folder is the Windows folder's, not the game's. */
    CHECK_EQ(GetPrivateProfileStringA("Sound", "Volume", "d", buf, sizeof buf, "settings.ini"), 1);
    CHECK_STR(buf, "d");

    CHECK_EQ(GetPrivateProfileIntA("Sound", "Volume", 0, INI), 7);
    CHECK_EQ((int)GetPrivateProfileIntA("Player", "Score", 0, INI), -12); /* a UINT to be read as signed */
    CHECK_EQ(GetPrivateProfileIntA("Numbers", "Text", 0, INI), 12);       /* the leading digits */
    CHECK_EQ(GetPrivateProfileIntA("Sound", "Muted", 5, INI), 0);         /* no digits at all */
    CHECK_EQ(GetPrivateProfileIntA("Sound", "Missing", 5, INI), 5);
}

static void check_lists(void) {
    char buf[128], text[128];
    CHECK_EQ(GetPrivateProfileSectionNamesA(buf, sizeof buf, INI), 21); /* all but the last terminator */
    CHECK_STR(joined(buf, text), "Sound|Player|Numbers");
    GetPrivateProfileStringA("Sound", NULL, "", buf, sizeof buf, INI);
    CHECK_STR(joined(buf, text), "Volume|Muted");
    CHECK_EQ(GetPrivateProfileSectionA("Sound", buf, sizeof buf, INI), 18);
    CHECK_STR(joined(buf, text), "Volume=7|Muted=no");
    GetPrivateProfileStringA(NULL, NULL, "", buf, sizeof buf, INI);
    CHECK_STR(joined(buf, text), "Sound|Player|Numbers");
    /* Too small for the list: cut, with both terminators, size less two. */
    CHECK_EQ(GetPrivateProfileSectionNamesA(buf, 8, INI), 6);
}

static void check_writing(void) {
    char buf[256];
    int n;
    CHECK(WritePrivateProfileStringA("Sound", "Volume", "9", INI));
    CHECK(WritePrivateProfileStringA("New", "Key", "Value", INI));
    CHECK_EQ(GetPrivateProfileIntA("Sound", "Volume", 0, INI), 9);
    GetPrivateProfileStringA("New", "Key", "", buf, sizeof buf, INI);
    CHECK_STR(buf, "Value");
    n = fixture_host->host_file("settings.ini", buf, sizeof buf - 1);
    buf[n < 0 ? 0 : n] = 0;
    CHECK(strstr(buf, "; a comment\r\n[Sound]\r\nVolume=9\r\n") == buf); /* the rest of the file kept */
    CHECK(strstr(buf, "[New]\r\nKey=Value\r\n") != NULL);
    /* A null value deletes the key; a null key the whole section. */
    CHECK(WritePrivateProfileStringA("Sound", "Muted", NULL, INI));
    CHECK_EQ(GetPrivateProfileStringA("Sound", "Muted", "gone", buf, sizeof buf, INI), 4);
    CHECK(WritePrivateProfileStringA("New", NULL, NULL, INI));
    CHECK_EQ(GetPrivateProfileStringA("New", "Key", "gone", buf, sizeof buf, INI), 4);
    /* A new file is made on the first write. */
    CHECK(WritePrivateProfileStringA("S", "K", "V", ".\\fresh.ini"));
    CHECK_EQ(fixture_host->host_file("fresh.ini", buf, sizeof buf), 10);
    CHECK(memcmp(buf, "[S]\r\nK=V\r\n", 10) == 0);
}

/* Windows' rules for the less common files (Wine's conformance tests,
 * kernel32 profile.c): lines ended by CR alone, values past 32 bits. */
static void check_odd_files(void) {
    static const struct {
        const char *bytes, *key;
        int want;
    } cases[] = {
        {"[s]\rA=1\rB=2\r", "B", 2},
        {"[s]\r\nA=4294967297\r\n", "A", 1},
        {"[s]\r\nA=-4294967297\r\n", "A", -1},
        {"[s]\r\nA\r\n", "A", 7}, /* no '=': no key */
    };
    size_t i;
    for (i = 0; i < sizeof cases / sizeof *cases; ++i) {
        DWORD n;
        HANDLE h = CreateFileA(".\\odd.ini", GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
        WriteFile(h, cases[i].bytes, (DWORD)strlen(cases[i].bytes), &n, NULL);
        CloseHandle(h);
        CHECK_EQ((int)GetPrivateProfileIntA("s", cases[i].key, 7, ".\\odd.ini"), cases[i].want);
    }
    /* A file held open without sharing refuses the write. */
    {
        HANDLE h = CreateFileA(".\\odd.ini", GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
        SetLastError(0);
        CHECK(!WritePrivateProfileStringA("s", "A", "1", ".\\odd.ini"));
        CHECK_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
        CloseHandle(h);
    }
    CHECK(WritePrivateProfileStringA("s", "A", "1", ".\\odd.ini"));
}

void run_checks(void) {
    check_odd_files();
    check_reading();
    check_lists();
    check_writing();
}
