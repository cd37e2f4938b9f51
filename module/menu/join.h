// Joining texts that hold no number: the number formatter costs a frame far
// more than copying.
#pragma once
#include <stddef.h>
#include <string.h>

namespace tarvel {

// Copies the texts one after another into `line` of `size` bytes, cut to
// what it holds, and returns it.  Each text is measured and moved as a block
// by the C library: a frame joins a value and its note on every row, and a
// loop of its own would cost the module several instructions a character.
// Inline: where it is used, the lengths of literal parts are known.
inline const char *join(char *line, size_t size, const char *a, const char *b = "", const char *c = "",
                        const char *d = "") {
    const char *parts[] = {a, b, c, d};
    size_t n = 0;
    for (const char *part : parts) {
        size_t length = strlen(part);
        if (length > size - 1 - n)
            length = size - 1 - n;
        memcpy(line + n, part, length);
        n += length;
    }
    line[n] = 0;
    return line;
}

} // namespace tarvel
