// msvcrt's state shared by its files (msvcrt.cpp, crt_io.cpp, crt_text.cpp).
#pragma once
#include <errno.h>
#include <stdarg.h>
#include <stdint.h>
#include <string>

namespace pe {

int &crt_errno();
// Marks memory from the host's malloc as given to DLL code by msvcrt, so
// that its free takes it back; memory msvcrt hands out to be freed with free
// must come through here (a pointer free does not know is reported).
void *crt_given(void *p);
// msvcrt's printf: the text, or false for a format the host cannot take.
bool crt_vformat(std::string *out, const char *format, va_list args);
// msvcrt's strtod: decimal only, 'd' exponents, ERANGE when `set_errno`.
double crt_strtod(const char *s, char **end, bool set_errno);
// msvcrt's strtol family for a `bits`-wide type (32 or 64): the value's
// bits, ERANGE and the type's limit when out of range.
uint64_t crt_strtoi(const char *s, char **end, int base, bool is_unsigned, int bits);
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
