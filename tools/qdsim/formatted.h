// printf's formatting into a string of whatever length it needs.
#pragma once
#include <stdarg.h>
#include <string>

namespace qdsim {

std::string formatted(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string vformatted(const char *format, va_list args);

} // namespace qdsim
