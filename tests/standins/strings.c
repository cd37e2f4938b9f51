/* Strings and conversions: the C runtime's strings, characters, numbers and
 * formatting, the Windows API's lstr calls and the code-page conversions. */
#include <ctype.h>
#include <errno.h>
#include <limits.h>
#include <locale.h>
#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>
#include <wctype.h>
#include <windows.h>
#include "fixture.h"

/* Cut strings are what some checks are about. */
#pragma GCC diagnostic ignored "-Wstringop-truncation"
#pragma GCC diagnostic ignored "-Wformat"

/* Called through pointers where the compiler would otherwise fold the call
 * away or inline it, as it cannot in a patch's own data. */
static void *(*volatile memchr_)(const void *, int, size_t) = memchr;
static int (*volatile memcmp_)(const void *, const void *, size_t) = memcmp;
static char *(*volatile strncpy_)(char *, const char *, size_t) = strncpy;
static char *(*volatile strpbrk_)(const char *, const char *) = strpbrk;
static char *(*volatile strrchr_)(const char *, int) = strrchr;
static char *(*volatile strcat_)(char *, const char *) = strcat;
static size_t (*volatile strspn_)(const char *, const char *) = strspn;
static size_t (*volatile strcspn_)(const char *, const char *) = strcspn;
static size_t (*volatile wcsxfrm_)(wchar_t *, const wchar_t *, size_t) = wcsxfrm;

/* One buffer serves most of these checks, so some read what an earlier step left in it; moving or
   dropping a step can change a later result. */
static void check_c_strings(void) {
    char buf[32], *p, *copy;
    CHECK_EQ(strlen("patch"), 5);
    CHECK(strcmp("a", "b") < 0 && strcmp("b", "a") > 0 && strcmp("x", "x") == 0);
    CHECK(strncmp("abcX", "abcY", 3) == 0);
    CHECK(strcpy(buf, "game") == buf);
    CHECK_STR(strcat_(buf, "-patch"), "game-patch");
    /* The '#' fill makes untouched bytes visible: strncpy_ writes 'a', 'b' and three zeros, and
       index 5 must still hold '#'. */
    memset(buf, '#', sizeof buf);
    strncpy_(buf, "ab", 5);
    CHECK(memcmp(buf, "ab\0\0\0#", 6) == 0); /* padded with zeros, no further */
    /* Three characters fill the count, so strncpy writes no terminator of its own. */
    strncpy_(buf, "abcdef", 3);
    CHECK_EQ(buf[3], 0); /* the earlier padding */
    strcpy(buf, "ab");
    /* The count limits what is taken from the source, and the terminator comes on top: "ab" and
       two characters make "abcd" in five bytes. */
    CHECK_STR(strncat(buf, "cdef", 2), "abcd");
    CHECK_STR(strchr("a=b=c", '='), "=b=c");
    CHECK_STR(strrchr_("a=b=c", '='), "=c");
    CHECK(strchr("abc", 'z') == NULL);
    CHECK_STR(strstr("key = value", "= "), "= value");
    CHECK_STR(strpbrk_("name: value", ":="), ": value");
    CHECK(strpbrk_("abc", "xyz") == NULL);
    CHECK_EQ(strspn_("  x", " "), 2);
    CHECK_EQ(strcspn_("key=value", "="), 3);
    /* With no separator in the string the result is its whole length, not an error value. */
    CHECK_EQ(strcspn_("key", "="), 3);
    copy = _strdup("dup");
    CHECK_STR(copy, "dup");
    free(copy);
    /* msvcrt folds to lower case, which puts '_' before letters. */
    CHECK(_stricmp("Tarvel", "tARVEL") == 0);
    /* '_' is 0x5f, below 'z' (0x7a) but above 'Z' (0x5a), so folding to upper case would turn the
       sign round. */
    CHECK(_stricmp("_a", "Za") < 0);
    CHECK(_strnicmp("ABCx", "abcy", 3) == 0);
    strcpy(buf, "MiXed");
    CHECK_STR(_strlwr(buf), "mixed");
    CHECK_STR(_strupr(buf), "MIXED");
    /* strtok writes zeros over the separators, so it needs a writable copy, not a literal. Passing
       NULL goes on from the place it remembered. */
    strcpy(buf, "a,b,,c");
    p = strtok(buf, ",");
    CHECK_STR(p, "a");
    CHECK_STR(strtok(NULL, ","), "b");
    CHECK_STR(strtok(NULL, ","), "c"); /* empty fields skipped */
    CHECK(strtok(NULL, ",") == NULL);
    CHECK(strcoll("a", "b") < 0);
    CHECK_EQ(strxfrm(buf, "abc", sizeof buf), 3);
    CHECK_STR(buf, "abc");

    memcpy(buf, "0123456789", 11);
    /* "01234" lands on indexes 2 to 6. A plain forward copy would read bytes it had just
       overwritten and give "0101010789". */
    memmove(buf + 2, buf, 5); /* overlapping */
    CHECK_STR(buf, "0101234789");
    CHECK(memcmp_("ab", "ac", 2) < 0 && memcmp_("ab", "ab", 2) == 0);
    CHECK(memchr_("abc", 'c', 3) != NULL && memchr_("abc", 'c', 2) == NULL);
}

static void check_characters(void) {
    struct {
        /* The columns hold plain 0 or 1, in the order of the initialisers. The character is an int
           because the ctype functions take values of an unsigned char or EOF; 0xe9 in a signed
           char would be negative. */
        int c, alpha, digit, space, upper, lower, xdigit, print, punct, cntrl, graph;
    } cases[] = {
        {'a', 1, 0, 0, 0, 1, 1, 1, 0, 0, 1},  {'Z', 1, 0, 0, 1, 0, 0, 1, 0, 0, 1},  {'7', 0, 1, 0, 0, 0, 1, 1, 0, 0, 1},
        {' ', 0, 0, 1, 0, 0, 0, 1, 0, 0, 0},  {'\t', 0, 0, 1, 0, 0, 0, 0, 0, 1, 0}, {'!', 0, 0, 0, 0, 0, 0, 1, 1, 0, 1},
        {0xe9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, /* the "C" locale knows ASCII only */
    };
    size_t i;
    for (i = 0; i < sizeof cases / sizeof *cases; ++i) {
        int c = cases[i].c;
        /* The ctype functions promise just nonzero for a match, so !! brings the result to the 0
           or 1 of the table. */
        CHECK_EQ(!!isalpha(c), cases[i].alpha);
        CHECK_EQ(!!isdigit(c), cases[i].digit);
        CHECK_EQ(!!isalnum(c), cases[i].alpha || cases[i].digit);
        CHECK_EQ(!!isspace(c), cases[i].space);
        CHECK_EQ(!!isupper(c), cases[i].upper);
        CHECK_EQ(!!islower(c), cases[i].lower);
        CHECK_EQ(!!isxdigit(c), cases[i].xdigit);
        CHECK_EQ(!!isprint(c), cases[i].print);
        CHECK_EQ(!!ispunct(c), cases[i].punct);
        CHECK_EQ(!!iscntrl(c), cases[i].cntrl);
        CHECK_EQ(!!isgraph(c), cases[i].graph);
    }
    CHECK_EQ(toupper('a'), 'A');
    CHECK_EQ(toupper('1'), '1');
    CHECK_EQ(tolower('Q'), 'q');
    CHECK_EQ(towupper(L'\u00e9'), L'\u00e9'); /* the "C" locale maps ASCII only */
    CHECK_EQ(towupper(L'q'), L'Q');
    CHECK_EQ(towlower(L'A'), L'a');
    CHECK(iswctype(L'x', _ALPHA) && !iswctype(L'1', _ALPHA));
    CHECK_EQ(wcslen(L"wide"), 4);
    CHECK(wcscoll(L"a", L"b") < 0);
    {
        wchar_t w[8];
        CHECK_EQ(wcsxfrm_(w, L"abc", 8), 3);
        CHECK(w[0] == L'a' && w[3] == 0);
    }
}

/* The sign of the difference gives the order. This holds while the difference fits an int, as it
   does for these small keys. Sorting and searching must share this order. */
static int compare_ints(const void *a, const void *b) { return *(const int *)a - *(const int *)b; }

/* msvcrt's own strtod, as a build against msvcrt.dll's import library calls
 * it (a mingw build links its own). */
extern double(__cdecl *_imp__strtod)(const char *, char **);

static void check_numbers(void) {
    char *end, buf[40];
    int keys[] = {30, 10, 20};
    int want = 20, *found;
    /* The end pointer shows where reading stopped, here at the 'x'. When nothing converts, as for
       "abc" below, it goes back to the start of the text. */
    CHECK(_imp__strtod("1.5e3x", &end) == 1500.0 && *end == 'x');
    CHECK(_imp__strtod("  -0.25", NULL) == -0.25);
    CHECK(_imp__strtod("abc", &end) == 0.0 && *end == 'a');
    /* Successful calls need not clear errno, so it is zeroed first; otherwise an old ERANGE could
       pass for the one expected here. */
    errno = 0;
    CHECK(_imp__strtod("1e999", NULL) == HUGE_VAL);
    CHECK_EQ(errno, ERANGE);
    CHECK(atof("2.5") == 2.5);
    /* Base 0 lets the prefix choose: 0x1F is 16 + 15 = 31, and the leading 0 of 017 means octal, 8
       + 7 = 15. */
    CHECK_EQ(strtol("0x1F", &end, 0), 31);
    CHECK_EQ(strtol("017", NULL, 0), 15);
    CHECK_EQ(strtol(" -42z", &end, 10), -42);
    CHECK_EQ(*end, 'z');
    errno = 0;
    /* A long has 32 bits on Windows, so this value is beyond the range and is held at the maximum. */
    CHECK_EQ(strtol("99999999999", NULL, 10), LONG_MAX);
    CHECK_EQ(errno, ERANGE);
    CHECK_EQ(strtoul("-1", NULL, 10), ULONG_MAX);
    {
        /* What msvcrt.dll reads and leaves (Wine's msvcrt tests, string.c). */
        static const struct {
            const char *text;
            double value;
            /* Characters consumed, compared with end minus text. In "1d2" the d counts as an
               exponent letter, giving 100 from three characters; "2.5d" leaves its d unread, and
               "0x10" stops after the first 0. */
            int read;
        } reals[] = {{"INF", 0, 0}, {"nan", 0, 0}, {"1d2", 100, 3}, {"2.5d", 2.5, 3}, {"0x10", 0, 1}};
        size_t i;
        for (i = 0; i < sizeof reals / sizeof *reals; ++i) {
            CHECK(_imp__strtod(reals[i].text, &end) == reals[i].value);
            CHECK_EQ(end - reals[i].text, reals[i].read);
        }
        CHECK_EQ(strtol("-0x", &end, 0), 0);
        CHECK_EQ(*end, '-'); /* the prefix alone: nothing read */
        /* The minus negates modulo 2^32: 4294967296 - 4294967295 = 1. In the same way "-1" above
           gives ULONG_MAX. */
        CHECK_EQ(strtoul("-4294967295", NULL, 10), 1);
    }
    CHECK_EQ(atoi("12abc"), 12);
    CHECK_EQ(atol("-7"), -7);
    CHECK_EQ(_atoi64("-9000000000"), -9000000000ll);
    CHECK_EQ(_strtoi64("123456789012", NULL, 10), 123456789012ll);
    CHECK_STR(_itoa(-5, buf, 10), "-5");
    CHECK_STR(_itoa(255, buf, 16), "ff");
    CHECK_STR(_ltoa(-1, buf, 16), "ffffffff"); /* other bases are unsigned */
    CHECK_STR(_ultoa(4000000000u, buf, 10), "4000000000");
    CHECK_STR(_i64toa(-1234567890123ll, buf, 10), "-1234567890123");

    /* bsearch needs the array already sorted by the same comparison, so this comes first. 20 is
       then found at index 1, while 25 falls between two keys and gives NULL. */
    qsort(keys, 3, sizeof *keys, compare_ints);
    CHECK(keys[0] == 10 && keys[1] == 20 && keys[2] == 30);
    found = bsearch(&want, keys, 3, sizeof *keys, compare_ints);
    CHECK(found == &keys[1]);
    want = 25;
    CHECK(bsearch(&want, keys, 3, sizeof *keys, compare_ints) == NULL);
    /* The seed fixes the sequence, and the two values are its first two; another rand call in
       between would shift them. */
    srand(1);
    CHECK_EQ(rand(), 41); /* msvcrt's generator */
    CHECK_EQ(rand(), 18467);
}

/* Passes its arguments on as a va_list so that _vsnprintf is tested as well. The result comes back
   unchanged: the length without the terminator, or -1 when the text is longer than the size. */
static int format(char *buf, size_t size, const char *f, ...) {
    va_list ap;
    int n;
    va_start(ap, f);
    n = _vsnprintf(buf, size, f, ap);
    va_end(ap);
    return n;
}

/* The runtime's own formatting, which mingw's printf family does not reach:
 * _snprintf and _vsnprintf come from msvcrt. */
static void check_formatting(void) {
    char buf[64];
    CHECK_EQ(_snprintf(buf, sizeof buf, "%d|%5s|%-4x|%c|%%", -3, "ab", 255, 'z'), 17);
    CHECK_STR(buf, "-3|   ab|ff  |z|%");
    _snprintf(buf, sizeof buf, "%.3f %g %g", 2.0 / 3, 0.0001, 1e20);
    CHECK_STR(buf, "0.667 0.0001 1e+020"); /* msvcrt writes three exponent digits */
    _snprintf(buf, sizeof buf, "%e", 1.5);
    CHECK_STR(buf, "1.500000e+000");
    /* "1.5e+000" has eight characters, so a width of 10 adds two spaces; "-2.0E-007" fills its
       width of 9 exactly. */
    _snprintf(buf, sizeof buf, "[%10.1e|%-9.1E]", 1.5, -2e-7);
    CHECK_STR(buf, "[  1.5e+000|-2.0E-007]"); /* the width counts the third digit */
    {
        /* msvcrt's own floating point and conversions (Wine's msvcrt tests,
         * printf.c; msvcrt.dll under Wine for the short forms). */
        static const struct {
            const char *format;
            double value;
            const char *want;
        } reals[] = {
            {"%f", HUGE_VAL, "1.#INF00"}, {"%.2f", HUGE_VAL, "1.#J"},
            {"%g", -HUGE_VAL, "-1.#INF"}, {"%.0f", 0.5, "1"},
            {"%.0f", -0.5, "-1"},         {"%.30f", 0.5, "0.500000000000000000000000000000"},
        };
        size_t i;
        for (i = 0; i < sizeof reals / sizeof *reals; ++i) {
            _snprintf(buf, sizeof buf, reals[i].format, reals[i].value);
            CHECK_STR(buf, reals[i].want);
        }
        /* %b is no conversion here: it prints b and takes no argument, so '1' goes to %04c. The 0
           flag pads characters and strings too, but the pointer, 57 = 0x39, is padded to 12 with
           spaces. */
        _snprintf(buf, sizeof buf, "%b|%04c|%04s|%#012p", '1', "foo", (void *)57);
        CHECK_STR(buf, "b|0001|0foo|  0X00000039");
    }
    /* %p writes eight upper-case digits without a prefix, which is the form of a 32-bit pointer. */
    _snprintf(buf, sizeof buf, "%I64d %p", -5000000000ll, (void *)0xbeef);
    CHECK_STR(buf, "-5000000000 0000BEEF");
    /* An exact fit has no terminator; too long is -1. */
    memset(buf, '#', sizeof buf);
    /* Four digits fill the size of 4, so the '#' at index 4 shows that no terminator was written. */
    CHECK_EQ(_snprintf(buf, 4, "%d", 1234), 4);
    CHECK(memcmp(buf, "1234#", 5) == 0);
    CHECK_EQ(_snprintf(buf, 4, "%d", 12345), -1);
    CHECK_EQ(format(buf, sizeof buf, "%s-%d", "v", 2), 3);
    CHECK_STR(buf, "v-2");
    CHECK_EQ(format(buf, 2, "%s", "long"), -1);
    CHECK_EQ(format(buf, sizeof buf, "%S", L"wide"), 4);
    CHECK_STR(buf, "wide");
}

static void check_locale_and_errors(void) {
    /* A NULL locale just asks for the current one and changes nothing. */
    CHECK_STR(setlocale(LC_ALL, NULL), "C");
    CHECK_STR(localeconv()->decimal_point, ".");
    CHECK_STR(strerror(ENOENT), "No such file or directory");
    errno = 0;
    CHECK(_errno() == &errno);
    CHECK_EQ(MB_CUR_MAX, 1);
}

static void check_lstr(void) {
    char buf[16];
    CHECK_EQ(lstrlenA("abc"), 3);
    /* Unlike strlen, lstrlenA accepts NULL and answers 0. */
    CHECK_EQ(lstrlenA(NULL), 0);
    CHECK(lstrcpyA(buf, "ab") == buf);
    CHECK_STR(lstrcatA(buf, "cd"), "abcd");
    CHECK_STR(lstrcpynA(buf, "abcdef", 4), "abc"); /* the count includes the terminator */
    CHECK(lstrcmpA("a", "b") < 0);
    CHECK(lstrcmpiA("ABC", "abc") == 0);
}

/* The conversions as patches call them: size first, then convert.  The
 * codec's own table is in the unit tests. */
static void check_conversions(void) {
    WCHAR wide[16];
    char bytes[16];
    BOOL used = FALSE;
    /* A length of -1 includes the terminator, and an output size of 0 asks for the room needed.
       The five bytes are two two-byte sequences around 't', so with the terminator the answer is
       4. */
    int n = MultiByteToWideChar(CP_UTF8, 0, "\xc3\xa9t\xc3\xa9", -1, NULL, 0);
    CHECK_EQ(n, 4);
    CHECK_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xc3\xa9t\xc3\xa9", -1, wide, n), 4);
    CHECK(wide[0] == 0xe9 && wide[1] == 't' && wide[3] == 0);
    /* Code page 1252 has a byte for each of these characters, so no default character is needed
       and the flag stays FALSE. */
    CHECK_EQ(WideCharToMultiByte(CP_ACP, 0, wide, -1, bytes, sizeof bytes, NULL, &used), 4);
    CHECK_STR(bytes, "\xe9t\xe9");
    CHECK(!used);
    /* 0xc3 must be followed by a continuation byte and '(' is not one; the flag makes the call
       fail with 0 instead of converting what it can. */
    CHECK_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "\xc3(", 2, wide, 16), 0);
    CHECK_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
    CHECK_EQ(GetACP(), 1252);
    CHECK(!IsDBCSLeadByteEx(CP_ACP, 0xe9));
}

/* Each group uses its own buffers and sets up errno or the random seed where it reads them, so
   none depends on an earlier group. */
void run_checks(void) {
    check_c_strings();
    check_characters();
    check_numbers();
    check_formatting();
    check_locale_and_errors();
    check_lstr();
    check_conversions();
}
