// Conversions between the stand-ins' three encodings: ANSI strings of DLL
// code (ISO 8859-1, as GetACP answers), its UTF-16 strings, and UTF-8 on the
// host side.
#include "internal.h"

namespace pe {

namespace {
void put_utf8(std::string &out, uint32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xc0 | c >> 6);
        out += char(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        out += char(0xe0 | c >> 12);
        out += char(0x80 | (c >> 6 & 0x3f));
        out += char(0x80 | (c & 0x3f));
    } else {
        out += char(0xf0 | c >> 18);
        out += char(0x80 | (c >> 12 & 0x3f));
        out += char(0x80 | (c >> 6 & 0x3f));
        out += char(0x80 | (c & 0x3f));
    }
}

// The code points of a UTF-8 string; an invalid byte stands for itself.
std::vector<uint32_t> code_points(const std::string &s) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < s.size();) {
        unsigned char b = (unsigned char)s[i];
        int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        uint32_t c = b;
        if (len > 1 && i + len <= s.size()) {
            c = b & (0x7f >> len);
            for (int k = 1; k < len; ++k) {
                if (((unsigned char)s[i + k] & 0xc0) != 0x80) {
                    len = 0;
                    break;
                }
                c = c << 6 | ((unsigned char)s[i + k] & 0x3f);
            }
        } else if (len != 1) {
            len = 0;
        }
        if (!len) {
            c = b;
            len = 1;
        }
        out.push_back(c);
        i += len;
    }
    return out;
}
} // namespace

std::string utf8_of_ansi(const char *s) {
    std::string out;
    for (; s && *s; ++s) put_utf8(out, (unsigned char)*s);
    return out;
}

std::string utf8_of_wide(const WCHAR *s) {
    std::string out;
    for (; s && *s; ++s) {
        uint32_t c = *s;
        if (c >= 0xd800 && c < 0xdc00 && s[1] >= 0xdc00 && s[1] < 0xe000) c = 0x10000 + ((c - 0xd800) << 10) + (*++s - 0xdc00);
        put_utf8(out, c);
    }
    return out;
}

std::string ansi_of_utf8(const std::string &s) {
    std::string out;
    for (uint32_t c : code_points(s)) out += c < 0x100 ? char(c) : '?';
    return out;
}

std::u16string wide_of_utf8(const std::string &s) {
    std::u16string out;
    for (uint32_t c : code_points(s)) {
        if (c >= 0x10000) {
            out += char16_t(0xd800 + ((c - 0x10000) >> 10));
            out += char16_t(0xdc00 + ((c - 0x10000) & 0x3ff));
        } else {
            out += char16_t(c);
        }
    }
    return out;
}

} // namespace pe
