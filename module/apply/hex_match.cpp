// Hex pattern text: pairs of hex digits, "?" for any value, every other
// character a separator wherever it stands.
#include "apply/apply.h"

namespace tarvel {

int hex_digit_value(int c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Next digit or "?" at or behind *p; stops on the NUL and stays there, so a
// text that has ended keeps reporting its end.
static int next_significant(const char **p) {
    const unsigned char *s = (const unsigned char *)*p;
    while (*s && *s != '?' && hex_digit_value(*s) < 0)
        s++;
    *p = (const char *)(*s ? s + 1 : s);
    return *s;
}

int hex_pattern_matches(const void *memory, uint32_t length, const char *pattern) {
    const uint8_t *mem = (const uint8_t *)memory;
    for (uint32_t i = 0; i < length; i++) {
        int hi = next_significant(&pattern);
        if (!hi)
            return 0;
        int lo = next_significant(&pattern);
        if (!lo)
            continue; // half a byte: counts as matched, the next one fails
        if (hi == '?' || lo == '?')
            continue;
        // Memory is touched only here, at a byte that is really compared.
        if (mem[i] != (uint8_t)(hex_digit_value(hi) << 4 | hex_digit_value(lo)))
            return 0;
    }
    return 1;
}

} // namespace tarvel
