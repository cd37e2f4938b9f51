/* Stand-in for the Windows SDK's <stdio.h> (UCRT), for the C++ layer built
 * in MSVC mode here, where neither the SDK nor the MSVC runtime exists: what
 * the layer calls, declared as the UCRT declares it.  snprintf is, as in the
 * UCRT, an inline function; this one rests on msvcrt.dll's _vsnprintf and
 * terminates a text cut short, as C99's does. */
#pragma once
#include <stdarg.h>
#include <stddef.h>
#ifdef __cplusplus
extern "C" {
#endif
int __cdecl _vsnprintf(char *buffer, size_t size, const char *format, va_list args);
static __inline int __cdecl snprintf(char *buffer, size_t size, const char *format, ...) {
    va_list args;
    int n;
    va_start(args, format);
    n = _vsnprintf(buffer, size, format, args);
    va_end(args);
    if (size > 0 && (n < 0 || (size_t)n >= size))
        buffer[size - 1] = 0;
    return n;
}
#ifdef __cplusplus
}
#endif
