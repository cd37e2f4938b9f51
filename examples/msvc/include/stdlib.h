/* Stand-in for the Windows SDK's <stdlib.h> (UCRT); see stdio.h. */
#pragma once
#ifdef __cplusplus
extern "C" {
#endif
double __cdecl strtod(const char *text, char **end);
#ifdef __cplusplus
}
#endif
