// Stand-ins of KERNEL32.dll's lstr functions: the strings of the Windows API.
#include <string.h>
#include "windows/standin.h"

namespace pe {

namespace {

int WINAPI lstrlenA(const char *s) { return s ? int(strlen(s)) : 0; }
char *WINAPI lstrcpyA(char *d, const char *s) { return strcpy(d, s); }
char *WINAPI lstrcatA(char *d, const char *s) { return strcat(d, s); }
char *WINAPI lstrcpynA(char *d, const char *s, int n) {
    if (n <= 0)
        return d;
    strncpy(d, s, size_t(n - 1));
    d[n - 1] = 0;
    return d;
}
// lstrcmp compares by the user's locale; in the "C"-like locale here that
// is the order of the characters, lstrcmpi with ASCII letters folded.
template <class Char> int compare(const Char *a, const Char *b, bool fold) {
    for (;; ++a, ++b) {
        unsigned x = *a, y = *b;
        if (fold) {
            if (x >= 'A' && x <= 'Z')
                x += 32;
            if (y >= 'A' && y <= 'Z')
                y += 32;
        }
        if (x != y)
            return x < y ? -1 : 1;
        if (!x)
            return 0;
    }
}
int WINAPI lstrcmpA(const char *a, const char *b) { return compare((const uint8_t *)a, (const uint8_t *)b, false); }
int WINAPI lstrcmpiA(const char *a, const char *b) { return compare((const uint8_t *)a, (const uint8_t *)b, true); }

} // namespace

#define E(name) \
    { #name, (const void *)&name }

std::vector<Export> lstr_exports() {
    return {E(lstrlenA), E(lstrcpyA), E(lstrcatA), E(lstrcpynA), E(lstrcmpA), E(lstrcmpiA)};
}

} // namespace pe
