/* A C patch that keeps its settings in an ini file beside the game and a log. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

static char ini_path[MAX_PATH];
static int volume = 5;
static char title[64] = "Captain";
static double zoom = 1.0;

/* Closing the file after each line leaves nothing buffered between calls; when it can't be opened,
   the line is dropped. */
static void log_line(const char *fmt, ...) {
    FILE *f = fopen("patch.log", "a");
    va_list ap;
    if (!f)
        return;
    va_start(ap, fmt);
    vfprintf(f, fmt, ap);
    va_end(ap);
    fputc('\n', f);
    fclose(f);
}

static void load_settings(void) {
    char buf[64], *end;
    char *slash;
    /* NULL asks for the executable's own path, so C:\Game\game.exe becomes C:\Game\patch.ini; the
       profile calls would look for a bare name in the Windows directory. */
    GetModuleFileNameA(NULL, ini_path, sizeof ini_path);
    slash = strrchr(ini_path, '\\');
    if (slash)
        strcpy(slash + 1, "patch.ini");
    volume = GetPrivateProfileIntA("Sound", "Volume", 5, ini_path);
    GetPrivateProfileStringA("Player", "Title", "Captain", title, sizeof title, ini_path);
    GetPrivateProfileStringA("View", "Zoom", "1", buf, sizeof buf, ini_path);
    zoom = strtod(buf, &end);
    /* When no number is read, end stays at buf: "abc" falls back to 1.0, while "2x" gives 2. */
    if (end == buf)
        zoom = 1.0;
    log_line("loaded volume=%d title=%s zoom=%g", volume, title, zoom);
}

static void save_settings(void) {
    char buf[32];
    snprintf(buf, sizeof buf, "%d", volume);
    WritePrivateProfileStringA("Sound", "Volume", buf, ini_path);
    WritePrivateProfileStringA("Player", "Title", title, ini_path);
    sprintf(buf, "%.12g", zoom);
    WritePrivateProfileStringA("View", "Zoom", buf, ini_path);
}

/* Sums both numbers of each line that starts with two, unless the first is negative: "3 4" adds 7,
   "-1 9" nothing. A missing file gives 0. */
static int read_table(const char *name) {
    FILE *f = fopen(name, "r");
    char line[128];
    int n = 0, a, b;
    if (!f)
        return 0;
    while (fgets(line, sizeof line, f))
        if (sscanf(line, "%d %d", &a, &b) == 2 && a >= 0)
            n += atoi(line) + b;
    fclose(f);
    return n;
}

__declspec(dllexport) int Patch_Set(int v, const char *t) {
    volume = v;
    /* Copying at most 63 characters keeps the last byte of title zero, which ends a longer string. */
    strncpy(title, t, sizeof title - 1);
    save_settings();
    if (!strcmp(t, "?"))
        MessageBoxA(NULL, "Bad title", "Patch", MB_OK);
    return read_table("table.txt");
}

BOOL WINAPI DllMain(HINSTANCE h, DWORD reason, LPVOID r) {
    (void)h;
    (void)r;
    if (reason == DLL_PROCESS_ATTACH)
        load_settings();
    return TRUE;
}
