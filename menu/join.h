// Joining texts that hold no number: the number formatter costs a frame far
// more than copying.
#pragma once
#include <stddef.h>

// Copies the texts one after another into `line` of `size` bytes, cut to
// what it holds, and returns it.  Inline: where it is used, the copying
// loop is made for the texts at hand.
inline const char *join(char *line, size_t size, const char *a, const char *b = "", const char *c = "",
                        const char *d = "") {
    const char *parts[] = {a, b, c, d};
    size_t n = 0;
    for (const char *part : parts)
        for (; *part && n + 1 < size; part++)
            line[n++] = *part;
    line[n] = 0;
    return line;
}
