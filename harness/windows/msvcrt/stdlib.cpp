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

// ---- printf, as msvcrt.dll's own: its size prefixes and unknown
// conversions, its floating point (17 significant digits, halves rounded
// away from zero, "1.#INF00" and the rest), its %p and its wide characters.

struct Spec {
    bool minus = false, plus = false, space = false, hash = false, zero = false;
    int width = 0, precision = -1;
    bool is_short = false, is_long = false, wide = false, i64 = false, long_double = false;
};

// The text padded to the field's width: zeros after the sign when asked.
std::string padded(const Spec &sp, const std::string &sign, const std::string &body, bool zeros) {
    size_t n = sign.size() + body.size();
    if (size_t(sp.width) <= n)
        return sign + body;
    std::string fill(size_t(sp.width) - n, ' ');
    if (sp.minus)
        return sign + body + fill;
    if (zeros && sp.zero)
        return sign + std::string(fill.size(), '0') + body;
    return fill + sign + body;
}

// A number as msvcrt's conversion sees it: significant digits `d` (d[0] is
// the 10^x digit) and the exponent `x`.  Infinity and NaN are the digits
// "1#INF", "1#QNAN", "1#SNAN" or "1#IND", which round as digits do: "%.2f"
// of infinity is "1.#J".
struct Digits {
    std::string d;
    int x;
    char at(long i) const { return i >= 0 && size_t(i) < d.size() ? d[size_t(i)] : '0'; }
    // Rounds to `n` significant digits, halves away from zero.
    void round(long n) {
        if (n < 0) {
            d = "0";
            return;
        }
        char next = at(n);
        d = n ? d.substr(0, size_t(n)) : "";
        d.resize(size_t(n), '0');
        if (next < '5')
            return;
        long i = n - 1;
        for (; i >= 0; --i) {
            if (d[size_t(i)] != '9') {
                ++d[size_t(i)];
                break;
            }
            d[size_t(i)] = '0';
        }
        if (i < 0)
            d.insert(0, "1"), ++x;
    }
};

Digits digits_of(double v) {
    uint64_t bits;
    memcpy(&bits, &v, 8);
    if (isinf(v))
        return {"1#INF", 0};
    if (isnan(v)) {
        // The indefinite NaN of the x87 unit: negative, no payload.
        if (bits == 0xfff8000000000000ull)
            return {"1#IND", 0};
        return {(bits & 0x0008000000000000ull) ? "1#QNAN" : "1#SNAN", 0};
    }
    if (v == 0)
        return {"0", 0};
    char text[40];
    snprintf(text, sizeof text, "%.16e", fabs(v));
    std::string t = text;
    return {t.substr(0, 1) + t.substr(2, 16), atoi(t.c_str() + 19)};
}

std::string fixed(Digits n, int precision, bool hash) {
    n.round(n.x + 1 + precision);
    std::string out;
    for (long i = 0; i <= n.x; ++i)
        out += n.at(i);
    if (out.empty())
        out = "0";
    if (precision > 0 || hash)
        out += '.';
    for (long k = 1; k <= precision; ++k)
        out += n.x + k >= 0 ? n.at(n.x + k) : '0';
    return out;
}

std::string scientific(Digits n, int precision, bool hash, char e) {
    n.round(precision + 1);
    std::string out(1, n.at(0));
    if (precision > 0 || hash)
        out += '.';
    for (long k = 1; k <= precision; ++k)
        out += n.at(k);
    int x = n.d == "0" ? 0 : n.x;
    char exp[16];
    snprintf(exp, sizeof exp, "%c%c%03d", e, x < 0 ? '-' : '+', x < 0 ? -x : x);
    return out + exp;
}

std::string floating(const Spec &sp, char conv, double v) {
    Digits n = digits_of(v);
    bool special = !isfinite(v);
    int precision = sp.precision < 0 ? 6 : sp.precision;
    std::string body;
    if (conv == 'f') {
        body = fixed(n, precision, sp.hash && !special);
    } else if (conv == 'e' || conv == 'E') {
        body = scientific(n, precision, sp.hash, conv);
    } else { // g, G: the shorter form, without trailing zeros unless '#'
        int p = precision ? precision : 1;
        Digits r = n;
        r.round(p);
        int x = r.d == "0" ? 0 : r.x;
        body = x < -4 || x >= p ? scientific(n, p - 1, sp.hash, conv == 'G' ? 'E' : 'e')
                                : fixed(n, p - 1 - x, sp.hash && !special);
        if (!sp.hash && body.find('.') != std::string::npos) {
            size_t e = body.find_first_of("eE");
            std::string tail = e == std::string::npos ? "" : body.substr(e);
            std::string head = body.substr(0, e);
            while (head.back() == '0')
                head.pop_back();
            if (head.back() == '.')
                head.pop_back();
            body = head + tail;
        }
    }
    std::string sign = signbit(v) ? "-" : sp.plus ? "+" : sp.space ? " " : "";
    return padded(sp, sign, body, true);
}

// A wide character in the "C" locale: only U+0000 to U+00FF have a byte.
bool narrow_char(WCHAR c, char *out) {
    if (c > 0xff)
        return false;
    *out = char(c);
    return true;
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

// One conversion at a time, each argument taken by its msvcrt type: I64,
// I32, I (size_t) and ll sizes; h, l, w, L, F and N prefixes; %p as eight
// upper-case hex digits; %S, %ls and %ws for UTF-16 strings; "(null)" for a
// null string.  A character that is no conversion is written alone, without
// its '%' and what came between ("%b" gives "b"); a wide character outside
// the code page writes nothing for %C, and fails the whole call for %S.
// With `wide` (the wide functions, whose format and text are kept in UTF-8
// here) %s and %c take wide arguments, %S and %C narrow ones, and every
// character is written in UTF-8.
bool vformat(std::string *out, const char *f, va_list args, bool wide) {
    out->clear();
    while (*f) {
        if (*f != '%') {
            *out += *f++;
            continue;
        }
        ++f;
        Spec sp;
        for (;; ++f) {
            if (*f == '-')
                sp.minus = true;
            else if (*f == '+')
                sp.plus = true;
            else if (*f == ' ')
                sp.space = true;
            else if (*f == '#')
                sp.hash = true;
            else if (*f == '0')
                sp.zero = true;
            else
                break;
        }
        if (*f == '*') {
            ++f;
            sp.width = va_arg(args, int);
            if (sp.width < 0)
                sp.minus = true, sp.width = -sp.width;
        } else {
            while (isdigit((unsigned char)*f))
                sp.width = sp.width * 10 + (*f++ - '0');
        }
        if (*f == '.') {
            ++f;
            sp.precision = 0;
            if (*f == '*') {
                ++f;
                sp.precision = va_arg(args, int);
                if (sp.precision < 0)
                    sp.precision = -1;
            } else {
                while (isdigit((unsigned char)*f))
                    sp.precision = sp.precision * 10 + (*f++ - '0');
            }
        }
        for (bool more = true; more;) {
            switch (*f) {
            case 'h': sp.is_short = true, ++f; break;
            case 'l':
                if (f[1] == 'l')
                    sp.i64 = true, f += 2;
                else
                    sp.is_long = true, ++f;
                break;
            case 'w': sp.wide = true, ++f; break;
            case 'L': sp.long_double = true, ++f; break;
            case 'F':
            case 'N': ++f; break;
            case 'I':
                if (f[1] == '6' && f[2] == '4')
                    sp.i64 = true, f += 3;
                else if (f[1] == '3' && f[2] == '2')
                    f += 3;
                else if (f[1] && strchr("diouxX", f[1]))
                    ++f; // size_t: 32 bits
                else
                    more = false; // 'I' itself is the character written
                break;
            default: more = false;
            }
        }
        char conv = *f;
        if (!conv)
            break;
        ++f;
        std::string flags = std::string(sp.minus ? "-" : "") + (sp.plus ? "+" : "") + (sp.space ? " " : "") +
                            (sp.hash ? "#" : "") + (sp.zero ? "0" : "") + std::to_string(sp.width) +
                            (sp.precision >= 0 ? "." + std::to_string(sp.precision) : "");
        char buf[600];
        switch (conv) {
        case 'd':
        case 'i': {
            long long v = sp.i64 ? va_arg(args, long long) : (long long)va_arg(args, int);
            if (sp.is_short && !sp.i64)
                v = short(v);
            snprintf(buf, sizeof buf, ("%" + flags + "lld").c_str(), v);
            *out += buf;
            break;
        }
        case 'o':
        case 'u':
        case 'x':
        case 'X': {
            unsigned long long v = sp.i64 ? va_arg(args, unsigned long long) : va_arg(args, unsigned);
            if (sp.is_short && !sp.i64)
                v = (unsigned short)v;
            snprintf(buf, sizeof buf, ("%" + flags + "ll" + conv).c_str(), v);
            *out += buf;
            break;
        }
        case 'p': {
            // Signs, zeros and a precision are ignored; '#' writes "0X".
            unsigned long long v = sp.i64 ? va_arg(args, unsigned long long) : va_arg(args, unsigned);
            if (sp.is_short && !sp.i64)
                v = (unsigned short)v;
            snprintf(buf, sizeof buf, "%s%08llX", sp.hash ? "0X" : "", v);
            *out += padded(sp, "", buf, false);
            break;
        }
        case 'e':
        case 'E':
        case 'f':
        case 'g':
        case 'G': *out += floating(sp, conv, va_arg(args, double)); break;
        case 'a':
        case 'A': {
            snprintf(buf, sizeof buf, ("%" + flags + conv).c_str(), va_arg(args, double));
            *out += buf;
            break;
        }
        case 'c':
        case 'C': {
            int c = va_arg(args, int);
            bool w = wide          ? wide_argument(conv == 'C', true, sp.is_short, sp.is_long || sp.wide)
                     : conv == 'C' ? !sp.is_short && !sp.long_double
                                   : (sp.is_long || sp.wide);
            if (wide) { // into a wide text: the character in UTF-8, as the wide text is kept
                WCHAR one[2] = {WCHAR(w ? c : unicode_of_ansi_byte(uint8_t(c))), 0};
                *out += padded(sp, "", utf8_of_wide(one), true);
                break;
            }
            char ch = char(c);
            if (w && !narrow_char(WCHAR(c), &ch))
                break; // wctomb fails: nothing is written, not even the padding
            *out += padded(sp, "", std::string(1, ch), true);
            break;
        }
        case 's':
        case 'S': {
            const void *p = va_arg(args, const void *);
            bool w = wide          ? wide_argument(conv == 'S', true, sp.is_short, sp.is_long || sp.wide)
                     : conv == 'S' ? !sp.is_short && !sp.long_double
                                   : (sp.is_long || sp.wide);
            std::string text;
            size_t limit = sp.precision >= 0 ? size_t(sp.precision) : SIZE_MAX;
            if (!p) {
                text = std::string("(null)").substr(0, limit);
            } else if (wide) { // the precision counts characters, not UTF-8 bytes
                int n = sp.precision >= 0 ? sp.precision : -1;
                text = w ? utf8_of_wide((const WCHAR *)wide_prefix((const WCHAR *)p, n).c_str())
                         : utf8_of_ansi(std::string((const char *)p, strnlen((const char *)p, limit)).c_str());
            } else if (w) {
                for (const WCHAR *s = (const WCHAR *)p; *s && text.size() < limit; ++s) {
                    char ch;
                    if (!narrow_char(*s, &ch))
                        return false;
                    text += ch;
                }
            } else {
                text.assign((const char *)p, strnlen((const char *)p, limit));
            }
            *out += padded(sp, "", text, true);
            break;
        }
        case 'n':
            if (sp.is_short)
                *va_arg(args, short *) = short(out->size());
            else
                *va_arg(args, int *) = int(out->size());
            break;
        default: *out += conv; // not a conversion: the character alone
        }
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
int64_t CRTAPI _strtoi64(const char *s, char **end, int base) { return int64_t(crt_strtoi(s, end, base, false, 64)); }
uint64_t CRTAPI _strtoui64(const char *s, char **end, int base) { return crt_strtoi(s, end, base, true, 64); }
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
