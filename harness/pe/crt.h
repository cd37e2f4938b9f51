// msvcrt's state shared by its files (msvcrt.cpp, crt_io.cpp, crt_text.cpp).
#pragma once
#include <stdarg.h>
#include <string>

namespace pe {

int &crt_errno();
// msvcrt's printf: the text, or false for a format the host cannot take.
bool crt_vformat(std::string *out, const char *format, va_list args);

} // namespace pe
