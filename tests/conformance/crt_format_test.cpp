// msvcrt's printf family, held against what msvcrt.dll itself prints.
// Sources: Wine's conformance tests dlls/msvcrt/tests/printf.c (test_sprintf,
// run on Windows), ReactOS' apitests of msvcrt's sprintf (test_c, test_p,
// test_f), and msvcrt.dll under Wine where those tests are silent (the
// rounding of "1.#INF" at low precisions, %C outside the code page).
#include <gtest/gtest.h>
#include <stdarg.h>
#include <stdint.h>
#include <string.h>
#include <string>
#include "support/standin_imports.h"

namespace {

typedef int (*VsnprintfFn)(char *, size_t, const char *, va_list);

struct Printed {
    std::string text;
    int result;
};

Printed format(const char *f, ...) {
    static VsnprintfFn vsnprintf_ = import <VsnprintfFn>("msvcrt.dll", "_vsnprintf");
    char buf[400];
    memset(buf, 0, sizeof buf);
    va_list ap;
    va_start(ap, f);
    int r = vsnprintf_(buf, sizeof buf - 1, f, ap);
    va_end(ap);
    return {r < 0 ? "<fail>" : buf, r};
}

double bits(uint64_t b) {
    double d;
    memcpy(&d, &b, 8);
    return d;
}
const double INF = bits(0x7ff0000000000000ull), QNAN = bits(0x7ff8000000000000ull),
             IND = bits(0xfff8000000000000ull); // the x87 unit's 0/0

TEST(CrtFormat, InfinityAndNanAsMsvcrtPrintsThem) {
    struct Case {
        const char *format;
        double value;
        const char *want;
    } cases[] = {
        {"%f", INF, "1.#INF00"},       // printf.c, ReactOS test_f
        {"%f", -INF, "-1.#INF00"},     // ReactOS test_f
        {"%f", QNAN, "1.#QNAN0"},      // ReactOS test_f
        {"%f", IND, "-1.#IND00"},      // ReactOS test_f
        {"%.9f", QNAN, "1.#QNAN0000"}, // ReactOS test_f
        {"%e", INF, "1.#INF00e+000"},  // ReactOS test_e
        {"%e", QNAN, "1.#QNAN0e+000"}, // ReactOS test_e
        {"%E", IND, "-1.#IND00E+000"}, // msvcrt under Wine
        // The short forms: the letters round as digits do (msvcrt under Wine).
        {"%.0f", INF, "1"},
        {"%.1f", INF, "1.$"},
        {"%.2f", INF, "1.#J"},
        {"%.2f", IND, "-1.#J"},
        {"%.2f", QNAN, "1.#R"},
        {"%.3f", INF, "1.#IO"},
        {"%.3f", QNAN, "1.#QO"},
        {"%.4f", QNAN, "1.#QNB"},
        {"%.0e", INF, "1e+000"},
        {"%g", INF, "1.#INF"},
        {"%g", QNAN, "1.#QNAN"},
        {"%G", IND, "-1.#IND"},
        {"%.2g", INF, "1.$"},
        {"%010f", INF, "001.#INF00"},
        {"%010f", IND, "-01.#IND00"},
        {"%+f", QNAN, "+1.#QNAN0"},
        {"%10.2f", INF, "      1.#J"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(format(c.format, c.value).text, c.want) << c.format << " of " << c.value;
}

TEST(CrtFormat, FloatingPointRoundsHalvesAwayAndShowsSeventeenDigits) {
    struct Case {
        const char *format;
        double value;
        const char *want;
    } cases[] = {
        {"%.0f", 0.5, "1"}, // halves away from zero (printf.c: "%.0f" of 0.6 and msvcrt's _fcvt)
        {"%.0f", -0.5, "-1"},
        {"%.0f", 2.5, "3"},
        {"%.2f", 0.125, "0.13"},
        {"%.0f", 0.4, "0"},
        {"%.0f", -0.0, "-0"},
        {"%2.4f", 8.6, "8.6000"},                              // printf.c
        {"%0f", 0.6, "0.600000"},                              // printf.c
        {"%2.4e", 8.6, "8.6000e+000"},                         // printf.c
        {"%2.4g", 8.6, "8.6"},                                 // printf.c
        {"%#1.1g", 789456123.0, "8.e+008"},                    // printf.c
        {"%+#23.15e", 789456123.0, "+7.894561230000000e+008"}, // printf.c
        // 17 significant digits, then zeros (ReactOS test_f).
        {"%3.30f", 1.0 / 3, "0.333333333333333310000000000000"},
        {"%.20e", 1.0 / 3, "3.33333333333333310000e-001"},
        {"%f", 1.0 / 3, "0.333333"},
        {"%g", 1e300, "1e+300"},
        {"%g", 0.0001, "0.0001"},
        {"%g", 0.00001, "1e-005"},
        {"%.3f", 0.05, "0.050"},
        {"%f", 0.0, "0.000000"},
        {"%e", 0.0, "0.000000e+000"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(format(c.format, c.value).text, c.want) << c.format << " of " << c.value;
}

TEST(CrtFormat, SizePrefixesAndUnknownConversions) {
    struct Case {
        const char *format;
        const char *want;
    } cases[] = {
        // printf.c: a character that is no conversion is written alone.
        {"%b", "b"},
        {"%z", "z"},
        {"%t", "t"},
        {"%j", "j"},
        {"%H", "H"},
        {"%j%k%m%q%r%t%v%y%z", "jkmqrtvyz"},
        {"%5b|", "b|"},
        {"%_1I64d", "_1I64d"},
        {"%zd", "zd"},
        // A size prefix with nothing after it writes nothing (printf.c).
        {"%w", ""},
        {"%h", ""},
        {"%3h", ""},
        {"%hh", ""},
        {"%F", ""},
        // 'I' that is not I32, I64 or size_t's 'I' before a conversion (printf.c).
        {"%I", "I"},
        {"%I0d", "I0d"},
        {"%Ic", "Ic"}, // ReactOS test_c
        {"%w0s", "0s"},
        {"%w-s", "-s"},
        {"%%0", "%0"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(format(c.format, 7).text, c.want) << c.format;
    EXPECT_EQ(format("%I64D", -1ll).text, "D");                             // printf.c
    EXPECT_EQ(format("%hd", 1234567).text, "-10617");                       // ReactOS test_d
    EXPECT_EQ(format("%hhd", 70000).text, "4464");                          // ReactOS test_d: hh is h
    EXPECT_EQ(format("%Id|%Ix", 70000, 255).text, "70000|ff");              // size_t on 32 bits
    EXPECT_EQ(format("%wd|%Ld|%Fd", 1, 2, 3).text, "1|2|3");                // ReactOS test_d
    EXPECT_EQ(format("%I64d", -8589934591ll).text, "-8589934591");          // printf.c
    EXPECT_EQ(format("%lld", -8589934591ll).text, "-8589934591");           // printf.c: Vista and later
    EXPECT_EQ(format("%lhwI64d", -5149074030855ll).text, "-5149074030855"); // ReactOS test_d
    EXPECT_EQ(format("%#+ -03whlls", u"wide").text, "wide");                // printf.c
}

TEST(CrtFormat, CharactersStringsAndPointers) {
    struct Case {
        Printed got;
        const char *want;
    } cases[] = {
        {format("%04c", '1'), "0001"},                                                  // printf.c
        {format("%-04c", '1'), "1   "},                                                 // printf.c
        {format("%04s", "foo"), "0foo"},                                                // printf.c
        {format("%05.2s", "abc"), "000ab"},                                             // msvcrt under Wine
        {format("%*s", -5, "foo"), "foo  "},                                            // printf.c
        {format("%s", nullptr), "(null)"},                                              // printf.c
        {format("x%cx", 0x100 + 'X'), "xXx"},                                           // printf.c: the low byte
        {format("%hc", 0x3031), "1"},                                                   // ReactOS test_c
        {format("%Lc", 0x3031), "1"},                                                   // ReactOS test_c
        {format("%S|%ls|%-10ws|", u"wide", u"wide", u"wide"), "wide|wide|wide      |"}, // printf.c
        {format("%hS|%Ls", "narrow", "narrow"), "narrow|narrow"},                       // ReactOS test_s
        {format("%S", u"a\u00e9z"), "a\xe9z"},
        // Outside the "C" locale's bytes: %C writes nothing, %S fails the call
        // (msvcrt under Wine; its wctomb refuses above U+00FF).
        {format("[%C|%lc|%4wc]", 0x3042, 0x3042, 0x20ac), "[||]"},
        {format("[%S]", u"a\u3042z"), "<fail>"},
        // %p: eight upper-case digits; zeros, signs and precision ignored
        // (printf.c, ReactOS test_p).
        {format("%p", (void *)57), "00000039"},
        {format("%#012p", (void *)57), "  0X00000039"},
        {format("%#-012p", (void *)57), "0X00000039  "},
        {format("%Fp", (void *)57), "00000039"},
        {format("%09p", (void *)0x123abc), " 00123ABC"},
        {format("%9.4p", (void *)0x123abc), " 00123ABC"},
        {format("%hp", 0x123abc), "00003ABC"},
        {format("%I64p", 0x123abc456789ull), "123ABC456789"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.got.text, c.want);
    EXPECT_EQ(format("%S", u"wide").result, 4);
}

} // namespace
