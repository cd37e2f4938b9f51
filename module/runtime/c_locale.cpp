// Number text is written and read with a '.' decimal point whatever locale
// the game or another patch sets in the process: a slider value must reach
// its provider as "0.3", and "1.5" must load as 1.5, on every machine.
// mingw's formatter and parser, linked into the module, ask localeconv() for
// the decimal point; within the module that call lands here instead of in
// msvcrt, and answers with the C locale.
#include <limits.h>
#include <locale.h>

// The wide-character members that some msvcrt versions add stay null.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {
char dot[] = ".";
char none[] = "";
lconv c_locale = {.decimal_point = dot,
                  .thousands_sep = none,
                  .grouping = none,
                  .int_curr_symbol = none,
                  .currency_symbol = none,
                  .mon_decimal_point = none,
                  .mon_thousands_sep = none,
                  .mon_grouping = none,
                  .positive_sign = none,
                  .negative_sign = none,
                  .int_frac_digits = CHAR_MAX,
                  .frac_digits = CHAR_MAX,
                  .p_cs_precedes = CHAR_MAX,
                  .p_sep_by_space = CHAR_MAX,
                  .n_cs_precedes = CHAR_MAX,
                  .n_sep_by_space = CHAR_MAX,
                  .p_sign_posn = CHAR_MAX,
                  .n_sign_posn = CHAR_MAX};
} // namespace

// Named for the linker only, so that the header's msvcrt import stays apart.
extern "C" lconv *module_localeconv(void) __asm__("_localeconv");
extern "C" lconv *module_localeconv(void) { return &c_locale; }
