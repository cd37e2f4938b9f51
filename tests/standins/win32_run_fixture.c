/*
 * win32_run_fixture: run_fixture's twin for Windows itself (seen under Wine).
 * It gives a fixture the same game as run_fixture gives it under qemu, so
 * that the same checks judge Windows' answers:
 *
 *   win32_run_fixture FIXTURE.dll...
 *       For each fixture: a fresh C:\Game seeded with the files of
 *       seed_files, this program copied there as game.exe and the fixture
 *       beside it; game.exe runs it with the command line "C:\Game\game.exe"
 *       and an environment of its own name alone, and prints every failed
 *       check and "NAME: N checks, M failed".  Exit status 1 when a check
 *       failed or none ran.
 *
 *   win32_run_fixture --call DLL!EXPORT...
 *       Calls each export, an int __cdecl (void) that checks one thing from
 *       inside its DLL, and prints "DLL EXPORT -> RESULT" (0: it held, or
 *       the line of its first failed check), as qdsim's `call` does.  Exit
 *       status 1 when one answered other than 0.
 *
 * Notices come through Windows' own means: a debug string is the exception
 * OutputDebugString raises, seen by a vectored handler; a message box is
 * answered through the fixture's import table with its default button, as
 * qdsim answers it, since nobody is there to press one.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#define GAME_DIR "C:\\Game"
#define CHILD_VARIABLE "QD_FIXTURE"
#define TIME_LIMIT_MS 60000

/* ---- the host a fixture reports to (the layout of fixture.h) */

static int checks, failures;
static char notice[1024];

/* One line a failure, as run_fixture prints it: line ends in texts escaped. */
static void failed(const char *file, int line, const char *what, const char *detail) {
    const char *base = strrchr(file, '/');
    ++failures;
    printf("%s:%d: check failed: %s", base ? base + 1 : file, line, what);
    for (; *detail; ++detail)
        if (*detail == '\n' || *detail == '\r')
            printf("\\%c", *detail == '\n' ? 'n' : 'r');
        else
            putchar(*detail);
    putchar('\n');
    fflush(stdout);
}

static int __cdecl check(int ok, const char *file, int line, const char *what) {
    ++checks;
    if (!ok)
        failed(file, line, what, "");
    return ok;
}

static int __cdecl check_int(long long actual, long long expected, const char *file, int line, const char *what) {
    char detail[96];
    ++checks;
    if (actual == expected)
        return 1;
    snprintf(detail, sizeof detail, " (got %lld, want %lld)", actual, expected);
    failed(file, line, what, detail);
    return 0;
}

static int __cdecl check_str(const char *actual, const char *expected, const char *file, int line, const char *what) {
    char detail[600];
    ++checks;
    if (actual && expected ? strcmp(actual, expected) == 0 : actual == expected)
        return 1;
    snprintf(detail, sizeof detail, " (got %s%.250s%s, want %s%.250s%s)", actual ? "\"" : "", actual ? actual : "NULL",
             actual ? "\"" : "", expected ? "\"" : "", expected ? expected : "NULL", expected ? "\"" : "");
    failed(file, line, what, detail);
    return 0;
}

/* The name is UTF-8, as run_fixture's host reads names on Linux. */
static int __cdecl host_file(const char *name, char *buffer, int size) {
    WCHAR wide[MAX_PATH];
    FILE *f;
    int n;
    if (!MultiByteToWideChar(CP_UTF8, 0, name, -1, wide, MAX_PATH))
        return -1;
    f = _wfopen(wide, L"rb");
    if (!f)
        return -1;
    n = (int)fread(buffer, 1, (size_t)size, f);
    fclose(f);
    return n;
}

static const char *__cdecl last_notice(void) { return notice; }

static const struct {
    void *check, *check_int, *check_str, *host_file, *last_notice;
} host = {(void *)check, (void *)check_int, (void *)check_str, (void *)host_file, (void *)last_notice};

/* ---- notices */

static LONG CALLBACK on_exception(EXCEPTION_POINTERS *e) {
    const EXCEPTION_RECORD *r = e->ExceptionRecord;
    if (r->ExceptionCode == DBG_PRINTEXCEPTION_C && r->NumberParameters >= 2) {
        /* The notice holds the text without its line end, as qdsim's does. */
        size_t n = (size_t)snprintf(notice, sizeof notice, "debug||%s", (const char *)r->ExceptionInformation[1]);
        if (n >= sizeof notice - 4)
            n = sizeof notice - 4;
        if (n && notice[n - 1] == '\n')
            --n;
        if (n && notice[n - 1] == '\r')
            --n;
        strcpy(notice + n, "|0");
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

/* The button a box's default press gives, as qdsim's USER32 answers it. */
static int default_button(UINT type) {
    static const int buttons[][3] = {
        {IDOK, 0, 0},     {IDOK, IDCANCEL, 0},    {IDABORT, IDRETRY, IDIGNORE},       {IDYES, IDNO, IDCANCEL},
        {IDYES, IDNO, 0}, {IDRETRY, IDCANCEL, 0}, {IDCANCEL, IDTRYAGAIN, IDCONTINUE},
    };
    UINT set = type & MB_TYPEMASK, which = (type & MB_DEFMASK) >> 8;
    if (set >= sizeof buttons / sizeof *buttons)
        set = 0;
    if (which > 2 || !buttons[set][which])
        which = 0;
    return buttons[set][which];
}

static int WINAPI message_box(HWND owner, const char *text, const char *caption, UINT type) {
    int answer = default_button(type);
    (void)owner;
    snprintf(notice, sizeof notice, "box|%s|%s|%d", caption ? caption : "Error", text ? text : "", answer);
    return answer;
}

/* Points the module's imports of USER32!MessageBoxA at message_box. */
static void answer_boxes(HMODULE m) {
    BYTE *base = (BYTE *)m;
    IMAGE_NT_HEADERS *nt = (IMAGE_NT_HEADERS *)(base + ((IMAGE_DOS_HEADER *)base)->e_lfanew);
    IMAGE_DATA_DIRECTORY dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    IMAGE_IMPORT_DESCRIPTOR *d;
    if (!dir.VirtualAddress)
        return;
    for (d = (IMAGE_IMPORT_DESCRIPTOR *)(base + dir.VirtualAddress); d->Name; ++d) {
        IMAGE_THUNK_DATA *names, *slots;
        if (_stricmp((const char *)(base + d->Name), "user32.dll"))
            continue;
        names = (IMAGE_THUNK_DATA *)(base + (d->OriginalFirstThunk ? d->OriginalFirstThunk : d->FirstThunk));
        slots = (IMAGE_THUNK_DATA *)(base + d->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            DWORD old;
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal) ||
                strcmp((const char *)((IMAGE_IMPORT_BY_NAME *)(base + names->u1.AddressOfData))->Name, "MessageBoxA"))
                continue;
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &old);
            slots->u1.Function = (DWORD_PTR)message_box;
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, old, &old);
        }
    }
}

/* ---- game.exe: one fixture, in C:\Game */

static int run_child(const char *dll) {
    HMODULE m;
    void(__cdecl * entry)(const void *);
    AddVectoredExceptionHandler(1, on_exception);
    m = LoadLibraryA(dll);
    if (!m) {
        printf("%s: LoadLibrary failed, error %lu\n", dll, GetLastError());
        return 2;
    }
    entry = (void(__cdecl *)(const void *))(void *)GetProcAddress(m, "fixture_run");
    if (!entry) {
        printf("%s: no fixture_run export\n", dll);
        return 2;
    }
    answer_boxes(m);
    entry(&host);
    printf("%s: %d checks, %d failed\n", dll, checks, failures);
    if (!checks)
        printf("%s: the fixture checked nothing\n", dll);
    fflush(stdout);
    return failures || !checks ? 1 : 0;
}

/* ---- the parent: a fresh game folder for each fixture */

static const struct {
    const char *name, *bytes;
} seed_files[] = {
    {"lines.txt", "first line\r\nsecond\n\nlast without end"},
    {"settings.ini", "; a comment\r\n[Sound]\r\nVolume = 7\r\nMuted=no\r\n\r\n[Player]\r\nTitle=\"Captain Nemo\"\r\n"
                     "Score=-12\r\nEmpty=\r\n[Numbers]\r\nHex=0x1F\r\nText=12abc\r\n"},
    {"data/one.dat", "1"},
    {"data/two.dat", "22"},
};

static void remove_tree(const char *path) {
    char pattern[MAX_PATH], child[MAX_PATH];
    WIN32_FIND_DATAA found;
    HANDLE h;
    snprintf(pattern, sizeof pattern, "%s\\*", path);
    h = FindFirstFileA(pattern, &found);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            if (!strcmp(found.cFileName, ".") || !strcmp(found.cFileName, ".."))
                continue;
            snprintf(child, sizeof child, "%s\\%s", path, found.cFileName);
            SetFileAttributesA(child, FILE_ATTRIBUTE_NORMAL);
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                remove_tree(child);
            else
                DeleteFileA(child);
        } while (FindNextFileA(h, &found));
        FindClose(h);
    }
    RemoveDirectoryA(path);
}

static int prepare_game(const char *self, const char *dll, char *dll_name) {
    char path[MAX_PATH];
    const char *base = strrchr(dll, '\\'), *slash = strrchr(dll, '/');
    size_t i;
    if (slash > base)
        base = slash;
    base = base ? base + 1 : dll;
    strcpy(dll_name, base);
    remove_tree(GAME_DIR);
    if (!CreateDirectoryA(GAME_DIR, NULL) || !CreateDirectoryA(GAME_DIR "\\data", NULL))
        return printf("cannot make " GAME_DIR ", error %lu\n", GetLastError()), 0;
    for (i = 0; i < sizeof seed_files / sizeof *seed_files; ++i) {
        FILE *f;
        char *p;
        snprintf(path, sizeof path, GAME_DIR "\\%s", seed_files[i].name);
        for (p = path; *p; ++p)
            if (*p == '/')
                *p = '\\';
        if (!(f = fopen(path, "wb")))
            return printf("cannot write %s\n", path), 0;
        fputs(seed_files[i].bytes, f);
        fclose(f);
    }
    snprintf(path, sizeof path, GAME_DIR "\\%s", base);
    if (!CopyFileA(self, GAME_DIR "\\game.exe", FALSE) || !CopyFileA(dll, path, FALSE))
        return printf("cannot copy %s and %s to " GAME_DIR ", error %lu\n", self, dll, GetLastError()), 0;
    return 1;
}

static int run_parent(int argc, char **argv) {
    char self[MAX_PATH], dll_name[MAX_PATH], command[] = "\"" GAME_DIR "\\game.exe\"";
    char environment[MAX_PATH + 32];
    int i, status = 0;
    GetModuleFileNameA(NULL, self, sizeof self);
    for (i = 1; i < argc; ++i) {
        STARTUPINFOA si;
        PROCESS_INFORMATION pi;
        DWORD code = 2;
        int n;
        if (!prepare_game(self, argv[i], dll_name)) {
            status = 2;
            continue;
        }
        /* The fixture's name is the environment's one variable. */
        n = snprintf(environment, sizeof environment - 1, CHILD_VARIABLE "=%s", dll_name);
        environment[n + 1] = 0;
        memset(&si, 0, sizeof si);
        si.cb = sizeof si;
        fflush(stdout);
        if (!CreateProcessA(GAME_DIR "\\game.exe", command, NULL, NULL, TRUE, 0, environment, GAME_DIR, &si, &pi)) {
            printf("%s: cannot start " GAME_DIR "\\game.exe, error %lu\n", dll_name, GetLastError());
            status = 2;
            continue;
        }
        if (WaitForSingleObject(pi.hProcess, TIME_LIMIT_MS) != WAIT_OBJECT_0) {
            TerminateProcess(pi.hProcess, 3);
            printf("%s: still running after %d s; stopped\n", dll_name, TIME_LIMIT_MS / 1000);
        }
        GetExitCodeProcess(pi.hProcess, &code);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        if (code && code != 1)
            printf("%s: game.exe ended with status 0x%lx\n", dll_name, code);
        if (code && status == 0)
            status = code == 1 ? 1 : 2;
    }
    remove_tree(GAME_DIR);
    return status;
}

/* ---- --call: self-checking exports */

static int run_calls(int argc, char **argv) {
    int i, status = 0;
    for (i = 0; i < argc; ++i) {
        char dll[MAX_PATH], *bang;
        HMODULE m;
        int(__cdecl * entry)(void), result;
        snprintf(dll, sizeof dll, "%s", argv[i]);
        if (!(bang = strchr(dll, '!')))
            return printf("%s: not DLL!EXPORT\n", argv[i]), 2;
        *bang = 0;
        if (!(m = LoadLibraryA(dll)))
            return printf("%s: LoadLibrary failed, error %lu\n", dll, GetLastError()), 2;
        entry = (int(__cdecl *)(void))(void *)GetProcAddress(m, bang + 1);
        if (!entry)
            return printf("%s: no export %s\n", dll, bang + 1), 2;
        result = entry();
        printf("%s %s -> %d\n", dll, bang + 1, result);
        fflush(stdout);
        if (result)
            status = 1;
    }
    return status;
}

int main(int argc, char **argv) {
    char dll[MAX_PATH];
    if (GetEnvironmentVariableA(CHILD_VARIABLE, dll, sizeof dll)) {
        SetEnvironmentVariableA(CHILD_VARIABLE, NULL);
        return run_child(dll);
    }
    if (argc >= 3 && !strcmp(argv[1], "--call"))
        return run_calls(argc - 2, argv + 2);
    if (argc < 2 || argv[1][0] == '-') {
        fprintf(stderr, "usage: win32_run_fixture FIXTURE.dll... | --call DLL!EXPORT...\n");
        return 2;
    }
    return run_parent(argc, argv);
}
