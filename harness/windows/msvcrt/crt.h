// msvcrt's state shared by its files (msvcrt.cpp, crt_io.cpp, crt_text.cpp).
#pragma once
#include <errno.h>
#include <stdarg.h>
#include <string>

namespace pe {

int &crt_errno();
// msvcrt's printf: the text, or false for a format the host cannot take.
bool crt_vformat(std::string *out, const char *format, va_list args);
// msvcrt's wide printf (%s a wide string, %S a narrow one), over a format and
// into a text both kept in UTF-8.
bool crt_vformat_wide(std::string *out, const char *format, va_list args);

// Runs a host call and hands its errno on as msvcrt's own (EDOM, 33, and
// ERANGE, 34, are the same numbers on both).
template <class F> auto with_errno(F f) {
    errno = 0;
    auto r = f();
    if (errno)
        crt_errno() = errno;
    return r;
}

} // namespace pe
