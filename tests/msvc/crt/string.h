/* Stand-in for the Windows SDK's <string.h> (UCRT); see stdio.h.  In C++ the
 * UCRT's search functions take and give const pointers, as here. */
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
void *__cdecl memcpy(void *to, const void *from, size_t size);
QD_CONST_RETURN char *__cdecl strchr(const char *s, int c);
QD_CONST_RETURN char *__cdecl strpbrk(const char *s, const char *set);
#ifdef __cplusplus
}
#endif
