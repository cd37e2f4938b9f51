/* Stand-in for the Windows SDK's <stdio.h> (UCRT), for the syntax check of
 * the C++ layer in MSVC mode only: what the layer calls, declared as the UCRT
 * declares it. */
#pragma once
#include <stddef.h>
#ifdef __cplusplus
extern "C" {
#endif
int __cdecl snprintf(char *buffer, size_t size, const char *format, ...);
#ifdef __cplusplus
}
#endif
