// Comparison of the identifiers and names that providers hand in.
#pragma once

namespace tarvel {

// Like strcmp, but ASCII upper-case letters count as their lower-case
// letters.  No locale is consulted: a provider or the game may have changed
// the C runtime's locale, and the table's order and its duplicate test must
// not move with it.  Bytes compare unsigned, so names in other encodings sort
// after the ASCII ones.
inline int ascii_compare(const char *a, const char *b) {
    for (;; a++, b++) {
        int x = (unsigned char)*a, y = (unsigned char)*b;
        if (x >= 'A' && x <= 'Z')
            x += 'a' - 'A';
        if (y >= 'A' && y <= 'Z')
            y += 'a' - 'A';
        if (x != y || x == 0)
            return x - y;
    }
}

} // namespace tarvel
