// How a transcript line writes a text.  See transcript_text.h.
#include "transcript_text.h"
#include <stdio.h>
#include <string.h>

namespace qdsim {

std::string escaped(const std::string &text, const char *also) {
    std::string out;
    // Unsigned, so that byte 0xE9 becomes \xe9; a negative char would widen to ffffffe9 under
    // %02x.
    for (unsigned char c : text) {
        // Tested first, so these two keep the short form even when `also` lists them.
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20 || c >= 0x7F || (c && strchr(also, c))) {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += char(c);
        }
    }
    return out;
}

// Inner quotes arrive escaped, so a"b gives "a\"b" and the end stays unambiguous.
std::string quoted(const std::string &text) { return "\"" + escaped(text) + "\""; }

} // namespace qdsim
