// msvcrt.dll's formatting into and scanning of strings (stdio.h), as C built
// in MSVC mode over msvcrt.dll imports them (a mingw build links its own):
// sprintf, vsprintf, _vscprintf and sscanf, on msvcrt's printf rules.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include "windows/msvcrt/crt.h"
#include "windows/standin.h"

namespace pe {

namespace {

int CRTAPI vsprintf_(char *buffer, const char *format, va_list args) {
    std::string text;
    if (!crt_vformat(&text, format, args))
        return -1;
    memcpy(buffer, text.c_str(), text.size() + 1);
    return int(text.size());
}
int CRTAPI sprintf_(char *buffer, const char *format, ...) {
    va_list args;
    va_start(args, format);
    int n = vsprintf_(buffer, format, args);
    va_end(args);
    return n;
}
// The length the text would have, without its NUL: how MSVC-mode code
// sizes a buffer before formatting into it.
int CRTAPI _vscprintf(const char *format, va_list args) {
    std::string text;
    return crt_vformat(&text, format, args) ? int(text.size()) : -1;
}

// msvcrt's scanf takes the same conversions as the host's but for its size
// prefix I64, which the host spells ll.
int CRTAPI vsscanf_(const char *text, const char *format, va_list args) {
    std::string host;
    for (const char *p = format; *p; ++p) {
        if (p[0] == 'I' && p[1] == '6' && p[2] == '4') {
            host += "ll";
            p += 2;
        } else {
            host += *p;
        }
    }
    return with_errno([&] { return ::vsscanf(text, host.c_str(), args); });
}
int CRTAPI sscanf_(const char *text, const char *format, ...) {
    va_list args;
    va_start(args, format);
    int n = vsscanf_(text, format, args);
    va_end(args);
    return n;
}

} // namespace

#define E(name) \
    { #name, (const void *)&name }
#define E_(name) \
    { #name, (const void *)&name##_ }

std::vector<Export> crt_string_format_exports() { return {E_(sprintf), E_(vsprintf), E(_vscprintf), E_(sscanf)}; }

} // namespace pe
