// The module's entry points run menu code with the x87 unit at double
// precision, round to nearest.  The tests call menu code directly, so the
// whole test program runs that way too: the arithmetic checked is the
// arithmetic shipped.
#include <stdint.h>

namespace {
struct DoublePrecision {
    DoublePrecision() {
        uint16_t control = 0x027f;
        __asm__ volatile("fldcw %0" : : "m"(control));
    }
} at_start;
} // namespace
