// Stand-ins of msvcrt.dll: formatting with msvcrt's printf rules, wide
// strings, conversions of numbers, mathematics and the time functions (on
// the simulated clock, UTC).
#include <ctype.h>
#include <errno.h>
#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <time.h>
#include "windows/kernel32/sysinfoapi.h"
#include "windows/msvcrt/crt.h"
#include "windows/standin.h"
#include "codec/text_codec.h"

namespace pe {

namespace {

// ---- printf

std::string narrow_of(const WCHAR *w, int limit) {
    std::string out;
    for (int i = 0; w[i] && (limit < 0 || i < limit); ++i)
        out += w[i] < 0x100 ? char(w[i]) : '?';
    return out;
}

// %e and %g as msvcrt writes them: at least three exponent digits
// ("1e+020"), the field's width counted with them.
int exponent_form(char *buf, size_t size, const std::string &spec, char conv, double v) {
    size_t i = 1;
    while (i < spec.size() && strchr("-+ #0", spec[i]))
        ++i;
    std::string flags = spec.substr(1, i - 1);
    size_t j = i;
    while (j < spec.size() && isdigit((unsigned char)spec[j]))
        ++j;
    size_t width = size_t(atoi(spec.substr(i, j - i).c_str()));
    std::string plain_flags;
    for (char c : flags)
        if (c != '-' && c != '0')
            plain_flags += c;
    char text[512];
    snprintf(text, sizeof text, ("%" + plain_flags + spec.substr(j) + conv).c_str(), v);
    std::string t = text;
    size_t e = t.find_last_of("eE");
    if (e != std::string::npos && e + 4 == t.size() && (t[e + 1] == '+' || t[e + 1] == '-'))
        t.insert(e + 2, "0");
    if (t.size() < width) {
        size_t pad = width - t.size();
        if (flags.find('-') != std::string::npos)
            t.append(pad, ' ');
        else if (flags.find('0') != std::string::npos && isfinite(v))
            t.insert(t.find_first_of("0123456789"), pad, '0');
        else
            t.insert(0, pad, ' ');
    }
    return snprintf(buf, size, "%s", t.c_str());
}

// Whether a %c or %s argument is wide: the lower-case conversion takes the
// formatter's own width (wide in wprintf), the upper-case one the other;
// h makes it narrow and l or w wide.
bool wide_argument(bool upper, bool wide_format, bool h, bool l) {
    if (h || l)
        return l;
    return upper != wide_format;
}

// The first `limit` characters of a wide string (all for a negative limit).
std::u16string wide_prefix(const WCHAR *w, int limit) {
    std::u16string out;
    for (int i = 0; w[i] && (limit < 0 || i < limit); ++i)
        out += char16_t(w[i]);
    return out;
}
uint32_t unicode_of_ansi_byte(uint8_t byte) {
    char one[2] = {char(byte), 0};
    std::u16string w = wide_of_utf8(utf8_of_ansi(one));
    return w.empty() ? 0 : w[0];
}

// One conversion at a time, each argument taken by its msvcrt type and
// handed to the host's snprintf: I64 and I32 sizes, %p as eight upper-case
// hex digits, %S and %ws (%s in the wide functions) for UTF-16 strings,
// "(null)" for a null string.
bool vformat(std::string *out, const char *f, va_list args, bool wide) {
    out->clear();
    char buf[512];
    while (*f) {
        if (*f != '%') {
            *out += *f++;
            continue;
        }
        const char *start = f++;
        if (*f == '%') {
            *out += '%';
            ++f;
            continue;
        }
        std::string spec = "%";
        while (*f && strchr("-+ #0", *f))
            spec += *f++;
        auto number = [&] {
            if (*f == '*') {
                ++f;
                spec += std::to_string(va_arg(args, int));
            } else {
                while (isdigit((unsigned char)*f))
                    spec += *f++;
            }
        };
        number();
        bool precise = *f == '.';
        int precision = -1;
        if (precise) {
            spec += *f++;
            size_t at = spec.size();
            number();
            precision = atoi(spec.c_str() + at);
        }
        enum { INT, LONG_LONG, SHORT, LONG_DOUBLE, WIDE, NARROW } size = INT;
        if (strncmp(f, "I64", 3) == 0)
            f += 3, size = LONG_LONG;
        else if (strncmp(f, "I32", 3) == 0)
            f += 3;
        else if (strncmp(f, "ll", 2) == 0)
            f += 2, size = LONG_LONG;
        else if (*f == 'I' || *f == 'l')
            ++f, size = *(f - 1) == 'l' ? WIDE : INT; // %ls, %lc: wide; %ld: int
        else if (*f == 'h')
            ++f, size = NARROW;
        else if (*f == 'w')
            ++f, size = WIDE;
        else if (*f == 'L')
            ++f, size = LONG_DOUBLE; // msvcrt's long double is a double
        char conv = *f ? *f++ : 0;
        int n = 0;
        switch (conv) {
        case 'd':
        case 'i':
            if (size == LONG_LONG)
                n = snprintf(buf, sizeof buf, (spec + "lld").c_str(), va_arg(args, long long));
            else
                n = snprintf(buf, sizeof buf, (spec + (size == NARROW ? "hd" : "d")).c_str(), va_arg(args, int));
            break;
        case 'o':
        case 'u':
        case 'x':
        case 'X':
            if (size == LONG_LONG)
                n = snprintf(buf, sizeof buf, (spec + "ll" + conv).c_str(), va_arg(args, unsigned long long));
            else
                n = snprintf(buf, sizeof buf, (spec + (size == NARROW ? "h" : "") + conv).c_str(),
                             va_arg(args, unsigned));
            break;
        case 'e':
        case 'E':
        case 'g':
        case 'G': n = exponent_form(buf, sizeof buf, spec, conv, va_arg(args, double)); break;
        case 'f':
        case 'a':
        case 'A': n = snprintf(buf, sizeof buf, (spec + conv).c_str(), va_arg(args, double)); break;
        case 'p':
            n = snprintf(buf, sizeof buf, spec == "%" ? "%08X" : (spec + "X").c_str(), va_arg(args, unsigned));
            break;
        case 'c':
        case 'C': {
            int c = va_arg(args, int);
            bool w = wide_argument(conv == 'C', wide, size == NARROW, size == WIDE);
            if (wide) { // into a wide text: the character in UTF-8, as the wide text is kept
                WCHAR one[2] = {WCHAR(w ? c : unicode_of_ansi_byte(uint8_t(c))), 0};
                n = snprintf(buf, sizeof buf, (spec + "s").c_str(), utf8_of_wide(one).c_str());
                break;
            }
            char ch = w && (c & 0xffff) > 0xff ? '?' : char(c);
            n = snprintf(buf, sizeof buf, (spec + "c").c_str(), ch);
            break;
        }
        case 's':
        case 'S': {
            const void *p = va_arg(args, const void *);
            bool w = wide_argument(conv == 'S', wide, size == NARROW, size == WIDE);
            std::string text =
                !p ? "(null)"
                : wide
                    ? (w ? utf8_of_wide((const WCHAR *)wide_prefix((const WCHAR *)p, precise ? precision : -1).c_str())
                         : utf8_of_ansi(std::string((const char *)p)
                                            .substr(0, precise && precision >= 0 ? size_t(precision) : SIZE_MAX)
                                            .c_str()))
                : w ? narrow_of((const WCHAR *)p, precise ? precision : -1)
                    : "";
            const char *s = !p || w || wide ? text.c_str() : (const char *)p;
            if (wide) // the precision has cut the characters already; UTF-8 bytes are not characters
                spec = spec.substr(0, spec.find('.'));
            std::vector<char> big(strnlen(s, precise && precision >= 0 ? size_t(precision) : SIZE_MAX) + 512);
            n = snprintf(big.data(), big.size(), (spec + "s").c_str(), s);
            if (n >= 0 && size_t(n) < big.size()) {
                out->append(big.data(), size_t(n));
                continue;
            }
            break;
        }
        case 'n': *va_arg(args, int *) = int(out->size()); continue;
        default: // not a conversion: msvcrt prints it as it is
            out->append(start, f);
            continue;
        }
        if (n < 0 || size_t(n) >= sizeof buf)
            return false;
        out->append(buf, size_t(n));
    }
    return true;
}

// msvcrt's _vsnprintf: a text of exactly `size` characters fills the buffer
// without a terminator; a longer one is cut there and gives -1.
template <class Char> int bounded(Char *buffer, size_t size, const std::string &text) {
    size_t n = text.size();
    for (size_t i = 0; i < size && i <= n; ++i)
        buffer[i] = Char((unsigned char)text.c_str()[i]);
    return n <= size ? int(n) : -1;
}
int CRTAPI _vsnprintf(char *buffer, size_t size, const char *format, va_list args) {
    std::string text;
    return vformat(&text, format, args, false) ? bounded(buffer, size, text) : -1;
}
int CRTAPI _snprintf(char *buffer, size_t size, const char *format, ...) {
    va_list args;
    va_start(args, format);
    int r = _vsnprintf(buffer, size, format, args);
    va_end(args);
    return r;
}

// ---- strings

char *CRTAPI strtok_(char *s, const char *delimiters) {
    static char *rest;
    return strtok_r(s, delimiters, &rest);
}
char *CRTAPI _strlwr(char *s) {
    for (char *p = s; *p; ++p)
        *p = char(tolower((unsigned char)*p));
    return s;
}
char *CRTAPI _strupr(char *s) {
    for (char *p = s; *p; ++p)
        *p = char(toupper((unsigned char)*p));
    return s;
}
// The "C" locale collates by the bytes.
int CRTAPI strcoll_(const char *a, const char *b) { return strcmp(a, b); }
size_t CRTAPI strxfrm_(char *d, const char *s, size_t n) {
    size_t len = strlen(s);
    if (len < n)
        memcpy(d, s, len + 1);
    return len;
}

// ---- wide strings: UTF-16 units; letter case and classes of ASCII only

size_t wlen(const WCHAR *s) {
    size_t n = 0;
    while (s[n])
        ++n;
    return n;
}
WCHAR wlower(WCHAR c) { return c >= 'A' && c <= 'Z' ? WCHAR(c + 32) : c; }
WCHAR wupper(WCHAR c) { return c >= 'a' && c <= 'z' ? WCHAR(c - 32) : c; }
WCHAR *CRTAPI wcscpy_(WCHAR *d, const WCHAR *s) { return (WCHAR *)memcpy(d, s, 2 * (wlen(s) + 1)); }
WCHAR *CRTAPI wcscat_(WCHAR *d, const WCHAR *s) {
    wcscpy_(d + wlen(d), s);
    return d;
}
int wcompare(const WCHAR *a, const WCHAR *b, size_t n, bool fold) {
    for (size_t i = 0; i < n; ++i) {
        WCHAR x = fold ? wlower(a[i]) : a[i], y = fold ? wlower(b[i]) : b[i];
        if (x != y)
            return x < y ? -1 : 1;
        if (!x)
            return 0;
    }
    return 0;
}
int CRTAPI wcscmp_(const WCHAR *a, const WCHAR *b) { return wcompare(a, b, SIZE_MAX, false); }
int CRTAPI wcscoll_(const WCHAR *a, const WCHAR *b) { return wcscmp_(a, b); }
const WCHAR *CRTAPI wcsstr_(const WCHAR *s, const WCHAR *t) {
    for (;; ++s) {
        size_t i = 0;
        while (t[i] && s[i] == t[i])
            ++i;
        if (!t[i])
            return s;
        if (!*s)
            return nullptr;
    }
}
size_t CRTAPI wcsxfrm_(WCHAR *d, const WCHAR *s, size_t n) {
    size_t len = wlen(s);
    if (len < n)
        wcscpy_(d, s);
    return len;
}
WCHAR CRTAPI towlower_(WCHAR c) { return wlower(c); }
WCHAR CRTAPI towupper_(WCHAR c) { return wupper(c); }

// msvcrt's character classes: _UPPER 1, _LOWER 2, _DIGIT 4, _SPACE 8,
// _PUNCT 0x10, _CONTROL 0x20, _BLANK 0x40, _HEX 0x80, _ALPHA 0x100.
uint16_t class_of(unsigned c) {
    if (c > 0x7f)
        return 0;
    uint16_t m = 0;
    if (isupper(c))
        m |= 0x1 | 0x100;
    if (islower(c))
        m |= 0x2 | 0x100;
    if (isdigit(c))
        m |= 0x4;
    if (isspace(c))
        m |= 0x8;
    if (ispunct(c))
        m |= 0x10;
    if (iscntrl(c))
        m |= 0x20;
    if (c == ' ')
        m |= 0x40;
    if (isxdigit(c))
        m |= 0x80;
    return m;
}
int CRTAPI iswctype_(WCHAR c, uint16_t mask) { return class_of(c) & mask; }
int CRTAPI ispunct_(int c) { return ispunct(c); }
int CRTAPI iscntrl_(int c) { return iscntrl(c); }
int CRTAPI isgraph_(int c) { return isgraph(c); }

// ---- numbers

template <class T> char *to_text(T value, char *buffer, int radix, bool negative) {
    if (radix < 2 || radix > 36)
        return buffer[0] = 0, buffer;
    char digits[72];
    int n = 0;
    do {
        int d = int(value % T(radix));
        digits[n++] = char(d < 10 ? '0' + d : 'a' + d - 10);
        value /= T(radix);
    } while (value);
    char *p = buffer;
    if (negative)
        *p++ = '-';
    while (n)
        *p++ = digits[--n];
    *p = 0;
    return buffer;
}
// Negative numbers in base 10 only, as msvcrt; other bases show the bits.
char *CRTAPI _itoa(int v, char *b, int radix) {
    return radix == 10 && v < 0 ? to_text(0u - unsigned(v), b, radix, true) : to_text(unsigned(v), b, radix, false);
}
char *CRTAPI _ltoa(long v, char *b, int radix) { return _itoa(int(v), b, radix); }
char *CRTAPI _ultoa(unsigned long v, char *b, int radix) { return to_text(uint32_t(v), b, radix, false); }
char *CRTAPI _i64toa(int64_t v, char *b, int radix) {
    return radix == 10 && v < 0 ? to_text(0ull - uint64_t(v), b, radix, true) : to_text(uint64_t(v), b, radix, false);
}
int64_t CRTAPI _atoi64(const char *s) { return strtoll(s, nullptr, 10); }
int64_t CRTAPI _strtoi64(const char *s, char **end, int base) {
    errno = 0;
    int64_t r = strtoll(s, end, base);
    if (errno)
        crt_errno() = errno;
    return r;
}
uint64_t CRTAPI _strtoui64(const char *s, char **end, int base) {
    return with_errno([&] { return uint64_t(strtoull(s, end, base)); });
}
// The wide forms read the ANSI text of the digits and map the end back.
template <class F> auto wide_number(const WCHAR *s, WCHAR **end, F f) {
    std::string text = narrow_of(s, -1);
    char *e;
    errno = 0;
    auto r = f(text.c_str(), &e);
    if (errno)
        crt_errno() = errno;
    if (end)
        *end = (WCHAR *)s + (e - text.c_str());
    return r;
}

// msvcrt's generator, so a seeded sequence is the one the game would see.
uint32_t seed = 1;
void CRTAPI srand_(unsigned s) { seed = s; }
int CRTAPI rand_() {
    seed = seed * 214013u + 2531011u;
    return int(seed >> 16 & 0x7fff);
}

typedef int(CRTAPI *CompareFn)(const void *, const void *);
const void *CRTAPI bsearch_(const void *key, const void *base, size_t n, size_t size, CompareFn cmp) {
    while (n) {
        const char *mid = (const char *)base + (n / 2) * size;
        int c = cmp(key, mid);
        if (!c)
            return mid;
        if (c > 0) {
            base = mid + size;
            n -= n / 2 + 1;
        } else {
            n /= 2;
        }
    }
    return nullptr;
}

// ---- mathematics: the host's results, and msvcrt's errno for a domain
// error or a result out of range

double CRTAPI tan_(double x) { return tan(x); }
double CRTAPI asin_(double x) {
    return with_errno([&] { return asin(x); });
}
double CRTAPI acos_(double x) {
    return with_errno([&] { return acos(x); });
}
double CRTAPI atan_(double x) { return atan(x); }
double CRTAPI sinh_(double x) {
    return with_errno([&] { return sinh(x); });
}
double CRTAPI cosh_(double x) {
    return with_errno([&] { return cosh(x); });
}
double CRTAPI tanh_(double x) { return tanh(x); }
double CRTAPI log10_(double x) {
    return with_errno([&] { return log10(x); });
}
double CRTAPI _hypot(double x, double y) {
    return with_errno([&] { return hypot(x, y); });
}
double CRTAPI _copysign(double x, double y) { return copysign(x, y); }
int CRTAPI _finite(double x) { return isfinite(x); }
int CRTAPI _isnan(double x) { return isnan(x); }

// ---- time: 32-bit time_t in the plain names, as msvcrt.dll exports them

struct MsTm {
    int sec, min, hour, mday, mon, year, wday, yday, isdst;
};
int64_t unix_now() { return int64_t(clock_now() / 10000000) - 11644473600ll; }

int32_t CRTAPI time_(int32_t *t) {
    int32_t now = int32_t(unix_now());
    if (t)
        *t = now;
    return now;
}
MsTm *broken_down(int64_t t) {
    static MsTm tm;
    time_t host = time_t(t);
    struct tm h;
    if (t < 0 || !gmtime_r(&host, &h))
        return crt_errno() = 22, nullptr; // EINVAL
    tm = {h.tm_sec, h.tm_min, h.tm_hour, h.tm_mday, h.tm_mon, h.tm_year, h.tm_wday, h.tm_yday, 0};
    return &tm;
}
MsTm *CRTAPI localtime_(const int32_t *t) { return broken_down(*t); }
int64_t from_tm(MsTm *tm) {
    struct tm h = {};
    h.tm_sec = tm->sec, h.tm_min = tm->min, h.tm_hour = tm->hour, h.tm_mday = tm->mday, h.tm_mon = tm->mon;
    h.tm_year = tm->year;
    int64_t t = int64_t(timegm(&h));
    *tm = {h.tm_sec, h.tm_min, h.tm_hour, h.tm_mday, h.tm_mon, h.tm_year, h.tm_wday, h.tm_yday, 0};
    return t;
}
int32_t CRTAPI mktime_(MsTm *tm) { return int32_t(from_tm(tm)); }
double CRTAPI difftime_(int32_t a, int32_t b) { return double(a) - double(b); }
int32_t CRTAPI clock_() { return int32_t(clock_ms_since_boot() - 60000); } // CLOCKS_PER_SEC 1000, from the start
size_t CRTAPI strftime_(char *out, size_t size, const char *format, const MsTm *tm) {
    struct tm h = {};
    h.tm_sec = tm->sec, h.tm_min = tm->min, h.tm_hour = tm->hour, h.tm_mday = tm->mday, h.tm_mon = tm->mon;
    h.tm_year = tm->year, h.tm_wday = tm->wday, h.tm_yday = tm->yday;
    h.tm_zone = "UTC";
    return strftime(out, size, format, &h);
}
size_t CRTAPI wcsftime_(WCHAR *out, size_t size, const WCHAR *format, const MsTm *tm) {
    std::string f = narrow_of(format, -1);
    std::vector<char> text(size ? size : 1);
    size_t n = strftime_(text.data(), text.size(), f.c_str(), tm);
    if (size) {
        for (size_t i = 0; i < n; ++i)
            out[i] = (unsigned char)text[i];
        out[n] = 0;
    }
    return n;
}

// ---- the rest of the runtime

void *CRTAPI _aligned_malloc(size_t size, size_t alignment) {
    note_allocation(uint32_t(uintptr_t(__builtin_return_address(0))));
    void *p;
    if (!alignment || (alignment & (alignment - 1)))
        return crt_errno() = 22, nullptr;
    return posix_memalign(&p, alignment < sizeof(void *) ? sizeof(void *) : alignment, size) ? nullptr : p;
}
void CRTAPI _aligned_free(void *p) { free(p); }

} // namespace

bool crt_vformat(std::string *out, const char *format, va_list args) { return vformat(out, format, args, false); }
bool crt_vformat_wide(std::string *out, const char *format, va_list args) { return vformat(out, format, args, true); }

#define E(name) \
    { #name, (const void *)&name }
#define E_(name) \
    { #name, (const void *)&name##_ }

std::vector<Export> crt_text_exports() {
    return {
        E(_vsnprintf),    E(_snprintf),
        E_(strtok),       E(_strlwr),
        E(_strupr),       E_(strcoll),
        E_(strxfrm),      E_(wcscmp),
        E_(wcsstr),       E_(wcscpy),
        E_(wcscat),       E_(wcscoll),
        E_(wcsxfrm),      E_(towlower),
        E_(towupper),     E_(iswctype),
        E_(ispunct),      E_(iscntrl),
        E_(isgraph),      E(_itoa),
        E(_ltoa),         E(_ultoa),
        E(_i64toa),       E(_atoi64),
        E(_strtoi64),     E(_strtoui64),
        E_(srand),        E_(rand),
        E_(bsearch),      E_(tan),
        E_(asin),         E_(acos),
        E_(atan),         E_(sinh),
        E_(cosh),         E_(tanh),
        E_(log10),        E(_hypot),
        E(_copysign),     E(_finite),
        E(_isnan),        E_(time),
        E_(localtime),    {"gmtime", (const void *)&localtime_},
        E_(mktime),       E_(difftime),
        E_(clock),        E_(strftime),
        E_(wcsftime),     E(_aligned_malloc),
        E(_aligned_free),
    };
}

} // namespace pe
