// Stand-ins of msvcrt.dll: the C runtime as mingw-built DLLs import it, with
// msvcrt's own record layouts (struct lconv) and data exports.  Files and
// streams are in crt_io.cpp, formatting, wide strings, numbers, mathematics
// and time in crt_text.cpp.
#include <ctype.h>
#include <errno.h>
#include <limits.h>
#include <math.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <unordered_set>
#include "windows/msvcrt/crt.h"
#include "windows/notices.h"
#include "windows/standin.h"

namespace pe {

namespace {

// ---- data exports

int ms_errno;
int mb_cur_max = 1; // __mb_cur_max: single-byte code page

int *CRTAPI _errno() { return &ms_errno; }

// ---- start-up and termination

typedef void(CRTAPI *InitFn)(void);
typedef int(CRTAPI *InitFnE)(void);

void CRTAPI _initterm(InitFn *begin, InitFn *end) {
    for (; begin < end; ++begin)
        if (*begin)
            (*begin)();
}
void CRTAPI _amsg_exit(int code) {
    fprintf(stderr, "runtime error R60%02d\n", code);
    _exit(255);
}
// mingw's C++ runtime calls it for an exception that leaves the DLL's code.
void CRTAPI abort_() { notify(notice_of(Notice::ABORTED, CALLER("abort"))); }
// mingw's start-up hands over its handler of math errors whenever a DLL uses
// the math functions; the stand-ins never call it (they set errno only).
void CRTAPI __setusermatherr(void *) {}

// msvcrt's internal locks (_lock(n) / _unlock(n)), recursive like msvcrt's.
pthread_mutex_t *crt_lock(int n) {
    static pthread_mutex_t locks[64];
    static bool ready;
    if (!ready) {
        pthread_mutexattr_t a;
        pthread_mutexattr_init(&a);
        pthread_mutexattr_settype(&a, PTHREAD_MUTEX_RECURSIVE);
        for (pthread_mutex_t &m : locks)
            pthread_mutex_init(&m, &a);
        ready = true;
    }
    return &locks[unsigned(n) % 64];
}
void CRTAPI _lock(int n) { pthread_mutex_lock(crt_lock(n)); }
void CRTAPI _unlock(int n) { pthread_mutex_unlock(crt_lock(n)); }

// ---- memory

// The blocks malloc gave, so that free and realloc tell a pointer they
// never gave (which Windows' heap refuses) from one of theirs, instead of
// handing it to the host's allocator, which would end the process.
std::unordered_set<void *> &blocks() {
    static std::unordered_set<void *> set;
    return set;
}

void *CRTAPI malloc_(size_t n) {
    note_allocation(uint32_t(uintptr_t(__builtin_return_address(0))));
    return crt_given(::malloc(n));
}
void *CRTAPI calloc_(size_t n, size_t size) {
    note_allocation(uint32_t(uintptr_t(__builtin_return_address(0))));
    return crt_given(::calloc(n, size));
}
void *CRTAPI realloc_(void *p, size_t n) {
    note_allocation(uint32_t(uintptr_t(__builtin_return_address(0))));
    if (p && !blocks().count(p))
        return notify_bad_free(CALLER("realloc"), p), nullptr;
    void *q = ::realloc(p, n);
    if (q || !n)
        blocks().erase(p);
    return crt_given(q);
}
void CRTAPI free_(void *p) {
    if (!p)
        return;
    if (!blocks().erase(p))
        return notify_bad_free(CALLER("free"), p);
    ::free(p);
}
void *CRTAPI memcpy_(void *d, const void *s, size_t n) { return ::memcpy(d, s, n); }
void *CRTAPI memmove_(void *d, const void *s, size_t n) { return ::memmove(d, s, n); }
void *CRTAPI memset_(void *d, int c, size_t n) { return ::memset(d, c, n); }
int CRTAPI memcmp_(const void *a, const void *b, size_t n) { return ::memcmp(a, b, n); }
const void *CRTAPI memchr_(const void *s, int c, size_t n) { return ::memchr(s, c, n); }

// ---- strings

size_t CRTAPI strlen_(const char *s) { return ::strlen(s); }
int CRTAPI strcmp_(const char *a, const char *b) { return ::strcmp(a, b); }
int CRTAPI strncmp_(const char *a, const char *b, size_t n) { return ::strncmp(a, b, n); }
char *CRTAPI strcpy_(char *d, const char *s) { return ::strcpy(d, s); }
char *CRTAPI strncpy_(char *d, const char *s, size_t n) { return ::strncpy(d, s, n); }
char *CRTAPI strcat_(char *d, const char *s) { return ::strcat(d, s); }
char *CRTAPI strncat_(char *d, const char *s, size_t n) { return ::strncat(d, s, n); }
const char *CRTAPI strchr_(const char *s, int c) { return ::strchr(s, c); }
const char *CRTAPI strrchr_(const char *s, int c) { return ::strrchr(s, c); }
const char *CRTAPI strstr_(const char *s, const char *t) { return ::strstr(s, t); }
size_t CRTAPI strspn_(const char *s, const char *set) { return ::strspn(s, set); }
size_t CRTAPI strcspn_(const char *s, const char *set) { return ::strcspn(s, set); }
const char *CRTAPI strpbrk_(const char *s, const char *set) { return ::strpbrk(s, set); }
char *CRTAPI _strdup(const char *s) { return (char *)crt_given(::strdup(s)); }

// msvcrt compares the bytes after folding ASCII upper case to lower case.
int lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }
int CRTAPI _strnicmp(const char *a, const char *b, size_t n) {
    for (; n; --n, ++a, ++b) {
        int x = lower((unsigned char)*a), y = lower((unsigned char)*b);
        if (x != y || !x)
            return x - y;
    }
    return 0;
}
int CRTAPI _stricmp(const char *a, const char *b) { return _strnicmp(a, b, size_t(-1)); }

size_t CRTAPI wcslen_(const uint16_t *s) {
    size_t n = 0;
    while (s[n])
        ++n;
    return n;
}

// ---- character classes of the "C" locale

int CRTAPI isalpha_(int c) { return ::isalpha(c); }
int CRTAPI isalnum_(int c) { return ::isalnum(c); }
int CRTAPI isspace_(int c) { return ::isspace(c); }
int CRTAPI isupper_(int c) { return ::isupper(c); }
int CRTAPI islower_(int c) { return ::islower(c); }
int CRTAPI isxdigit_(int c) { return ::isxdigit(c); }
int CRTAPI isprint_(int c) { return ::isprint(c); }
int CRTAPI toupper_(int c) { return ::toupper(c); }
int CRTAPI tolower_(int c) { return ::tolower(c); }

// ---- numbers; errno is msvcrt's own (ERANGE is 34 on both)

// strtod: what the C++ layer and the examples parse slider values with; a
// mingw build links its own, a build against msvcrt.dll's import library
// takes this one.  msvcrt reads decimal numbers only (no "INF", "NAN" or hex
// floats) and takes 'd' or 'D' for the exponent as Fortran wrote it.
double CRTAPI strtod_(const char *s, char **end) { return crt_strtod(s, end, true); }
double CRTAPI atof_(const char *s) { return crt_strtod(s, nullptr, false); }
long CRTAPI strtol_(const char *s, char **end, int base) { return long(crt_strtoi(s, end, base, false, 32)); }
unsigned long CRTAPI strtoul_(const char *s, char **end, int base) {
    return (unsigned long)crt_strtoi(s, end, base, true, 32);
}
int CRTAPI atoi_(const char *s) { return ::atoi(s); }
long CRTAPI atol_(const char *s) { return ::atol(s); }

typedef int(CRTAPI *CompareFn)(const void *, const void *);
void CRTAPI qsort_(void *base, size_t n, size_t size, CompareFn cmp) { ::qsort(base, n, size, cmp); }

// ---- locale: always "C"

struct MsLconv {
    const char *decimal_point, *thousands_sep, *grouping, *int_curr_symbol, *currency_symbol;
    const char *mon_decimal_point, *mon_thousands_sep, *mon_grouping, *positive_sign, *negative_sign;
    char int_frac_digits, frac_digits, p_cs_precedes, p_sep_by_space, n_cs_precedes, n_sep_by_space;
    char p_sign_posn, n_sign_posn;
};
static_assert(sizeof(MsLconv) == 48, "msvcrt struct lconv");
MsLconv c_lconv = {".", "",       "",       "",       "",       "",       "",       "",       "",
                   "",  CHAR_MAX, CHAR_MAX, CHAR_MAX, CHAR_MAX, CHAR_MAX, CHAR_MAX, CHAR_MAX, CHAR_MAX};

MsLconv *CRTAPI localeconv_() { return &c_lconv; }
// Asked for the current locale, or to set "C" (or the user's default, ""),
// it answers "C"; any other locale is not available.
const char *CRTAPI setlocale_(int, const char *locale) {
    return !locale || !*locale || strcmp(locale, "C") == 0 ? "C" : nullptr;
}
const char *CRTAPI strerror_(int code) { return ::strerror(code); }

} // namespace

double crt_strtod(const char *s, char **end, bool set_errno) {
    const char *p = s;
    while (isspace((unsigned char)*p))
        ++p;
    std::string text;
    if (*p == '+' || *p == '-')
        text += *p++;
    size_t digits = 0;
    for (; isdigit((unsigned char)*p); ++p, ++digits)
        text += *p;
    if (*p == '.') {
        text += *p++;
        for (; isdigit((unsigned char)*p); ++p, ++digits)
            text += *p;
    }
    if (!digits) {
        if (end)
            *end = (char *)s;
        return 0;
    }
    // An exponent counts only with a digit after its letter and sign.
    if (strchr("eEdD", *p) && *p) {
        const char *q = p + 1;
        if (*q == '+' || *q == '-')
            ++q;
        if (isdigit((unsigned char)*q)) {
            text += 'e';
            text.append(p + 1, q);
            for (p = q; isdigit((unsigned char)*p); ++p)
                text += *p;
        }
    }
    if (end)
        *end = (char *)p;
    double v = ::strtod(text.c_str(), nullptr);
    // Out of range: HUGE_VAL for an overflow, 0 for an underflow, and ERANGE.
    size_t e = text.find('e');
    bool nonzero = text.substr(0, e).find_first_of("123456789") != std::string::npos;
    if (set_errno && (isinf(v) || (v == 0 && nonzero)))
        crt_errno() = 34;
    return v;
}

uint64_t crt_strtoi(const char *s, char **end, int base, bool is_unsigned, int bits) {
    const char *p = s;
    if (base < 0 || base == 1 || base > 36) {
        if (end)
            *end = (char *)s;
        return 0;
    }
    while (isspace((unsigned char)*p))
        ++p;
    bool negative = *p == '-';
    if (*p == '+' || *p == '-')
        ++p;
    // "0x" is the prefix only: without a hex digit after it nothing was read,
    // and the end is the start of the text.
    if ((base == 0 || base == 16) && p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
        p += 2, base = 16;
    else if (base == 0)
        base = *p == '0' ? 8 : 10;
    uint64_t limit = bits == 64 ? ~0ull : (1ull << bits) - 1, value = 0;
    bool any = false, overflow = false;
    for (;; ++p) {
        int c = (unsigned char)*p, d = isdigit(c) ? c - '0' : isalpha(c) ? tolower(c) - 'a' + 10 : 99;
        if (d >= base)
            break;
        any = true;
        if (value > (limit - uint64_t(d)) / uint64_t(base))
            overflow = true;
        else
            value = value * uint64_t(base) + uint64_t(d);
    }
    if (!any) {
        if (end)
            *end = (char *)s;
        return 0;
    }
    if (end)
        *end = (char *)p;
    uint64_t top = limit >> 1; // the largest signed value
    // An unsigned conversion takes a minus sign by wrapping, as msvcrt does;
    // only a magnitude past the type's range is out of range.
    if (!is_unsigned && !overflow && (negative ? value > top + 1 : value > top))
        overflow = true;
    if (overflow) {
        crt_errno() = 34;
        return is_unsigned ? limit : negative ? top + 1 : top;
    }
    return negative ? (0 - value) & limit : value;
}

#define E(name) \
    { #name, (const void *)&name }
#define E_(name) \
    { #name, (const void *)&name##_ }

std::vector<Export> msvcrt_exports() {
    std::vector<Export> list = {
        {"__mb_cur_max", &mb_cur_max},
        E(_errno),
        E(_initterm),
        E(_amsg_exit),
        E_(abort),
        E(__setusermatherr),
        E(_lock),
        E(_unlock),
        E_(malloc),
        E_(calloc),
        E_(realloc),
        E_(free),
        E_(memcpy),
        E_(memmove),
        E_(memset),
        E_(memcmp),
        E_(memchr),
        E_(strlen),
        E_(strcmp),
        E_(strncmp),
        E_(strcpy),
        E_(strncpy),
        E_(strcat),
        E_(strncat),
        E_(strchr),
        E_(strrchr),
        E_(strstr),
        E_(strspn),
        E_(strcspn),
        E_(strpbrk),
        E(_strdup),
        E(_stricmp),
        E(_strnicmp),
        E_(wcslen),
        E_(isalpha),
        E_(isalnum),
        E_(isspace),
        E_(isupper),
        E_(islower),
        E_(isxdigit),
        E_(isprint),
        E_(toupper),
        E_(tolower),
        E_(strtod),
        E_(atof),
        E_(strtol),
        E_(strtoul),
        E_(atoi),
        E_(atol),
        E_(qsort),
        E_(localeconv),
        E_(setlocale),
        E_(strerror),
    };
    for (auto part : {crt_io_exports, crt_text_exports, crt_exception_exports, crt_environ_exports, crt_random_exports,
                      crt_string_format_exports, crt_wide_format_exports})
        for (const Export &e : part())
            list.push_back(e);
    return list;
}

int &crt_errno() { return ms_errno; }

void *crt_given(void *p) {
    if (p)
        blocks().insert(p);
    return p;
}

} // namespace pe
