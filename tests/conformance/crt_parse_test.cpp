// msvcrt's number parsing: strtod, strtol, strtoul and _strtoi64, held
// against what msvcrt.dll answers.  Sources: Wine's conformance tests
// dlls/msvcrt/tests/string.c (test_strtod, test__strtoi64, test_strtol) and
// the C runtime's documentation of strtod ("d" and "D" exponents, HUGE_VAL
// and ERANGE, no "INF" or "NAN" in msvcrt.dll), checked with msvcrt.dll
// under Wine.
#include <gtest/gtest.h>
#include <limits.h>
#include <math.h>
#include <stdint.h>
#include <string>
#include "support/standin_imports.h"

namespace {

typedef double (*StrtodFn)(const char *, char **);
typedef long (*StrtolFn)(const char *, char **, int);
typedef unsigned long (*StrtoulFn)(const char *, char **, int);
typedef int64_t (*Strtoi64Fn)(const char *, char **, int);
typedef int *(*ErrnoFn)();

class CrtParse : public testing::Test {
protected:
    StrtodFn strtod_ = import <StrtodFn>("msvcrt.dll", "strtod");
    StrtolFn strtol_ = import <StrtolFn>("msvcrt.dll", "strtol");
    StrtoulFn strtoul_ = import <StrtoulFn>("msvcrt.dll", "strtoul");
    Strtoi64Fn strtoi64_ = import <Strtoi64Fn>("msvcrt.dll", "_strtoi64");
    ErrnoFn errno_ = import <ErrnoFn>("msvcrt.dll", "_errno");
};

const int ERANGE_ = 34;

TEST_F(CrtParse, StrtodReadsDecimalsOnly) {
    struct Case {
        const char *in;
        double value;
        int end; // characters read
        int error;
    } cases[] = {
        {"1.5", 1.5, 3, 0},
        {"  12abc", 12, 4, 0},
        {"INF", 0, 0, 0}, // msvcrt.dll has no infinity or NaN words
        {"inf", 0, 0, 0},
        {"NAN", 0, 0, 0},
        {"infinity", 0, 0, 0},
        {"0x10", 0, 1, 0}, // nor hex floats: "0", then 'x'
        {"1.#INF", 1, 2, 0},
        {"1d2", 100, 3, 0}, // Fortran's exponent letter
        {"1D-2", 0.01, 4, 0},
        {"2.5d", 2.5, 3, 0}, // an exponent without digits is not read
        {"1e+", 1, 1, 0},
        {"-", 0, 0, 0},
        {".e1", 0, 0, 0},
        {"1e999", HUGE_VAL, 5, ERANGE_}, // overflow: HUGE_VAL, the end after the number
        {"-1e999", -HUGE_VAL, 6, ERANGE_},
        {"1.7976931348623159e308", HUGE_VAL, 22, ERANGE_},
        {"1e-999", 0, 6, ERANGE_},
    };
    for (const Case &c : cases) {
        char *end = nullptr;
        *errno_() = 0;
        double v = strtod_(c.in, &end);
        EXPECT_EQ(v, c.value) << c.in;
        EXPECT_EQ(end - c.in, c.end) << c.in;
        EXPECT_EQ(*errno_(), c.error) << c.in;
    }
}

TEST_F(CrtParse, IntegersWrapNegativesAndEndWhereTheDigitsDo) {
    struct Case {
        const char *in;
        int base;
        long as_long;
        unsigned long as_unsigned;
        int end;
        int long_error, unsigned_error;
    } cases[] = {
        {"-1", 10, -1, 4294967295u, 2, 0, 0}, // strtoul takes a minus sign by wrapping
        {"  -5", 0, -5, 4294967291u, 4, 0, 0},
        {"-4294967295", 10, LONG_MIN, 1, 11, ERANGE_, 0},
        {"4294967296", 10, LONG_MAX, 4294967295u, 10, ERANGE_, ERANGE_},
        {"-4294967296", 10, LONG_MIN, 4294967295u, 11, ERANGE_, ERANGE_},
        {"2147483648", 10, LONG_MAX, 2147483648u, 10, ERANGE_, 0},
        {"-2147483648", 10, LONG_MIN, 2147483648u, 11, 0, 0},
        {"0x", 0, 0, 0, 0, 0, 0}, // the prefix alone reads nothing: the end is the start
        {"-0x", 0, 0, 0, 0, 0, 0},
        {"-0x", 16, 0, 0, 0, 0, 0},
        {"0x1g", 0, 1, 1, 3, 0, 0},
        {"+-1", 10, 0, 0, 0, 0, 0},
        {"017", 0, 15, 15, 3, 0, 0},
        {"z", 36, 35, 35, 1, 0, 0},
        {"12", 1, 0, 0, 0, 0, 0}, // no base 1
    };
    for (const Case &c : cases) {
        char *end = nullptr;
        *errno_() = 0;
        EXPECT_EQ(strtol_(c.in, &end, c.base), c.as_long) << c.in;
        EXPECT_EQ(end - c.in, c.end) << c.in;
        EXPECT_EQ(*errno_(), c.long_error) << c.in;
        *errno_() = 0;
        end = nullptr;
        EXPECT_EQ(strtoul_(c.in, &end, c.base), c.as_unsigned) << c.in;
        EXPECT_EQ(end - c.in, c.end) << c.in;
        EXPECT_EQ(*errno_(), c.unsigned_error) << c.in;
    }
    char *end;
    *errno_() = 0;
    EXPECT_EQ(strtoi64_("-9223372036854775809", &end, 10), INT64_MIN);
    EXPECT_EQ(*errno_(), ERANGE_);
    EXPECT_EQ(strtoi64_("-0x", &end, 0), 0);
    EXPECT_EQ(*end, '-');
}

} // namespace
