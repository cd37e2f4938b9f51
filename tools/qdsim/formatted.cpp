// printf's formatting into a string.  See formatted.h.
#include "formatted.h"
#include <stdio.h>

namespace qdsim {

std::string vformatted(const char *format, va_list args) {
    va_list again;
    // The measuring pass uses up args, so the writing pass needs its own copy.
    va_copy(again, args);
    int length = vsnprintf(nullptr, 0, format, args);
    std::string text(length > 0 ? size_t(length) : 0, '\0');
    // A formatting error (negative length) returns an empty string. For "%d" with 42, length is 2
    // and the size passed is 3, the terminator landing on the string's own.
    if (length > 0)
        vsnprintf(&text[0], text.size() + 1, format, again);
    va_end(again);
    return text;
}

std::string formatted(const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = vformatted(format, args);
    va_end(args);
    return text;
}

} // namespace qdsim
