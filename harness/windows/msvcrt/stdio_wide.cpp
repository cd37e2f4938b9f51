// msvcrt.dll's wide formatting (stdio.h, wchar.h): _snwprintf,
// _vsnwprintf and msvcrt's own swprintf, which takes no count.  %s is a
// wide string here and %S a narrow one, the reverse of printf.
#include <stdarg.h>
#include "codec/text_codec.h"
#include "windows/msvcrt/crt.h"
#include "windows/standin.h"

namespace pe {

namespace {

// As _vsnwprintf: a text of exactly `size` characters fills the buffer
// without a terminator; a longer one is cut there and gives -1.
int CRTAPI _vsnwprintf(WCHAR *buffer, size_t size, const WCHAR *format, va_list args) {
    std::string text;
    if (!crt_vformat_wide(&text, utf8_of_wide(format).c_str(), args))
        return -1;
    std::u16string wide = wide_of_utf8(text);
    size_t n = wide.size();
    for (size_t i = 0; i < size && i <= n; ++i)
        buffer[i] = i < n ? WCHAR(wide[i]) : 0;
    return n <= size ? int(n) : -1;
}
int CRTAPI _snwprintf(WCHAR *buffer, size_t size, const WCHAR *format, ...) {
    va_list args;
    va_start(args, format);
    int n = _vsnwprintf(buffer, size, format, args);
    va_end(args);
    return n;
}
int CRTAPI swprintf_(WCHAR *buffer, const WCHAR *format, ...) {
    va_list args;
    va_start(args, format);
    int n = _vsnwprintf(buffer, size_t(-1) / 2, format, args);
    va_end(args);
    return n;
}

} // namespace

#define E(name) \
    { #name, (const void *)&name }
#define E_(name) \
    { #name, (const void *)&name##_ }

std::vector<Export> crt_wide_format_exports() { return {E(_vsnwprintf), E(_snwprintf), E_(swprintf)}; }

} // namespace pe
