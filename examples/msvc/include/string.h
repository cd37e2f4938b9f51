/* Stand-in for the Windows SDK's <string.h> (UCRT); see stdio.h.  In C++ the
 * UCRT's search functions take and give const pointers, as here.  clang also
 * calls memcpy, memset and memchr on its own (for a copy, a clear or a
 * strchr in a short constant), so msvcrt.def lists them whether or not the
 * source names them. */
#pragma once
#include <stddef.h>
#ifdef __cplusplus
extern "C" {
#define QD_CONST_RETURN const
#else
#define QD_CONST_RETURN
#endif
size_t __cdecl strlen(const char *s);
int __cdecl strcmp(const char *a, const char *b);
char *__cdecl strcpy(char *to, const char *from);
void *__cdecl memcpy(void *to, const void *from, size_t size);
void *__cdecl memset(void *to, int value, size_t size);
QD_CONST_RETURN void *__cdecl memchr(const void *s, int c, size_t size);
QD_CONST_RETURN char *__cdecl strchr(const char *s, int c);
QD_CONST_RETURN char *__cdecl strpbrk(const char *s, const char *set);
#ifdef __cplusplus
}
#endif
