/* A C patch built in MSVC mode over msvcrt.dll (clang
 * --target=i686-pc-windows-msvc, lld-link): it formats and parses its
 * settings with the C runtime's own printf and scanf family rather than
 * a linked-in one, keeps a scratch file in TEMP, reads APPDATA, and draws
 * a seed from rand_s.  The functions are declared as msvcrt.dll exports
 * them, since neither the SDK nor the MSVC runtime is here. */
#include <stdarg.h>
#include <stddef.h>

#define DLL_IMPORT __declspec(dllimport)
typedef unsigned short wchar;
typedef struct MsFile FILE;

DLL_IMPORT void __stdcall OutputDebugStringA(const char *text);
DLL_IMPORT unsigned long __stdcall GetTempPathA(unsigned long size, char *buffer);
DLL_IMPORT unsigned __stdcall GetTempFileNameA(const char *path, const char *prefix, unsigned unique, char *out);
DLL_IMPORT int __stdcall DeleteFileA(const char *name);
DLL_IMPORT int __cdecl sprintf(char *buffer, const char *format, ...);
DLL_IMPORT int __cdecl _vscprintf(const char *format, va_list args);
DLL_IMPORT int __cdecl vsprintf(char *buffer, const char *format, va_list args);
DLL_IMPORT int __cdecl sscanf(const char *text, const char *format, ...);
DLL_IMPORT int __cdecl swprintf(wchar *buffer, const wchar *format, ...);
DLL_IMPORT int __cdecl fprintf(FILE *file, const char *format, ...);
DLL_IMPORT FILE *__cdecl fopen(const char *name, const char *mode);
DLL_IMPORT char *__cdecl fgets(char *buffer, int size, FILE *file);
DLL_IMPORT int __cdecl fclose(FILE *file);
DLL_IMPORT int __cdecl wcscmp(const wchar *a, const wchar *b);
DLL_IMPORT const wchar *__cdecl wcsstr(const wchar *text, const wchar *part);
DLL_IMPORT unsigned long long __cdecl _strtoui64(const char *text, char **end, int base);
DLL_IMPORT int __cdecl rand_s(unsigned *value);
DLL_IMPORT char *__cdecl getenv(const char *name);
DLL_IMPORT int __cdecl strcmp(const char *a, const char *b);
DLL_IMPORT void *__cdecl malloc(size_t size);
DLL_IMPORT void __cdecl free(void *block);

#include "../standins/patches/selftest.h"

/* The marker MSVC's runtime defines for code that uses floating point. */
int _fltused = 1;

/* Sized first, as MSVC-mode code formats into a buffer of its own. */
static char *format(const char *fmt, ...) {
    va_list args;
    int n;
    char *text;
    va_start(args, fmt);
    n = _vscprintf(fmt, args);
    text = n >= 0 ? (char *)malloc((size_t)n + 1) : NULL;
    if (text)
        EXPECT(vsprintf(text, fmt, args) == n);
    va_end(args);
    return text;
}

__declspec(dllexport) int __cdecl Selftest(void) {
    char buffer[128], dir[260], temp[260], name[32];
    wchar wide[64];
    int speed = 0, volume = 0, n;
    unsigned long long big;
    unsigned seed_a = 0, seed_b = 0;
    char *text;
    FILE *f;
    selftest_failures = 0;

    EXPECT(sprintf(buffer, "speed=%d volume=%03d ratio=%.2f %s", 4, 7, 0.5, "on") == 32);
    EXPECT(strcmp(buffer, "speed=4 volume=007 ratio=0.50 on") == 0);
    EXPECT(sscanf("speed=12 volume=80 name=Nemo", "speed=%d volume=%d name=%31s", &speed, &volume, name) == 3);
    EXPECT(speed == 12 && volume == 80 && strcmp(name, "Nemo") == 0);
    EXPECT(sscanf("9000000000", "%I64u", &big) == 1 && big == 9000000000ull);
    text = format("%s/%d", "slot", 12);
    EXPECT(text != NULL && strcmp(text, "slot/12") == 0);
    free(text);
    EXPECT(_strtoui64("18446744073709551615", NULL, 10) == 18446744073709551615ull);
    EXPECT(_strtoui64("ff", NULL, 16) == 255);

    n = swprintf(wide, L"%s %d", L"Level", 3);
    EXPECT(n == 7 && wcscmp(wide, L"Level 3") == 0);
    EXPECT(wcsstr(wide, L"vel") == wide + 2 && wcsstr(wide, L"xyz") == NULL);

    EXPECT(getenv("APPDATA") != NULL);
    EXPECT(GetTempPathA(sizeof dir, dir) > 0);
    EXPECT(GetTempFileNameA(dir, "msv", 0, temp) != 0);
    f = fopen(temp, "w");
    if (EXPECT(f != NULL)) {
        EXPECT(fprintf(f, "[%s]\nkey=%u\n", "Main", 42u) == 14);
        fclose(f);
    }
    f = fopen(temp, "r");
    if (EXPECT(f != NULL)) {
        EXPECT(fgets(buffer, sizeof buffer, f) && strcmp(buffer, "[Main]\n") == 0);
        fclose(f);
    }
    EXPECT(DeleteFileA(temp));

    EXPECT(rand_s(&seed_a) == 0 && rand_s(&seed_b) == 0);
    return selftest_failures;
}

int __stdcall _DllMainCRTStartup(void *module, unsigned long reason, void *reserved) {
    (void)module, (void)reason, (void)reserved;
    return 1;
}
