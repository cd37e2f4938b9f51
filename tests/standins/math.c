/* Mathematics: the C runtime's functions as patches scale and turn the
 * game's numbers, with the results at the edges of their domains.  mingw
 * links its own sqrt, pow, sin, cos, floor and their kind into every DLL;
 * these are the ones a mingw build takes from msvcrt. */
#include <errno.h>
#include <float.h>
#include <math.h>
#include "fixture.h"

typedef double (*Fn1)(double);
typedef double (*Fn2)(double, double);

static int near(double a, double b) { return fabs(a - b) <= 1e-12 * (fabs(b) > 1 ? fabs(b) : 1); }

static void check_one_argument(void) {
    static const struct {
        const char *name;
        Fn1 fn;
        double x, want;
    } cases[] = {
        {"tan", tan, M_PI / 4, 1.0},
        {"asin", asin, 1.0, M_PI / 2},
        {"acos", acos, -1.0, M_PI},
        {"atan", atan, 1.0, M_PI / 4},
        {"sinh", sinh, 1.0, 1.1752011936438014},
        {"cosh", cosh, 0.0, 1.0},
        {"tanh", tanh, 0.5, 0.46211715726000974},
        {"log10", log10, 1000.0, 3.0},
    };
    size_t i;
    for (i = 0; i < sizeof cases / sizeof *cases; ++i)
        fixture_host->check(near(cases[i].fn(cases[i].x), cases[i].want), __FILE__, __LINE__, cases[i].name);
}

static void check_two_arguments(void) {
    static const struct {
        const char *name;
        Fn2 fn;
        double x, y, want;
    } cases[] = {
        {"_hypot", _hypot, 3.0, 4.0, 5.0},
        {"_hypot of a negative", _hypot, -5.0, 12.0, 13.0},
        {"_copysign", _copysign, 2.0, -0.0, -2.0},
        {"_copysign to positive", _copysign, -2.0, 1.0, 2.0},
    };
    size_t i;
    for (i = 0; i < sizeof cases / sizeof *cases; ++i) {
        double r = cases[i].fn(cases[i].x, cases[i].y);
        fixture_host->check(near(r, cases[i].want), __FILE__, __LINE__, cases[i].name);
    }
}

static void check_edges(void) {
    /* mingw's own pow: what brings in its start-up's math error handler. */
    volatile Fn2 own_pow = pow;
    CHECK(own_pow(2.0, 10.0) == 1024.0);
    errno = 0;
    CHECK(isnan(asin(2.0)));
    CHECK_EQ(errno, EDOM);
    errno = 0;
    CHECK(isnan(log10(-1.0)));
    CHECK_EQ(errno, EDOM);
    CHECK(log10(0.0) == -HUGE_VAL);
    CHECK(tanh(1000.0) == 1.0);
    CHECK(_finite(1.0) && !_finite(HUGE_VAL) && !_finite(NAN));
    CHECK(_isnan(NAN) && !_isnan(HUGE_VAL));
}

void run_checks(void) {
    check_one_argument();
    check_two_arguments();
    check_edges();
}
