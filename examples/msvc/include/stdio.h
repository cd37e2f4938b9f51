/* Stand-in for the Windows SDK's <stdio.h> (UCRT) for clang in MSVC mode:
 * what the examples and the C++ layer call.  snprintf is, as in the UCRT, an
 * inline function; this one rests on msvcrt.dll's _vsnprintf and ends a text
 * cut short with a NUL, as C99's does.  msvcrt writes an exponent with three
 * digits ("%.12g" of 2.5e15 is 2.5e+015), which strtod reads all the same. */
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
