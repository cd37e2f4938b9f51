// The text codec: see text_codec.h.  ANSI is code page 1252, as on a
// western Windows; UTF-8 follows Unicode's table of well-formed sequences,
// which Windows' converter applies too.
#include "codec/text_codec.h"

namespace pe {

Utf8Char decode_utf8(const uint8_t *s, size_t n) {
    uint8_t b = s[0];
    if (b < 0x80)
        return {b, 1, true};
    // The sequence's length and the range of its second byte, which rules
    // out overlong forms, surrogates and code points above U+10FFFF.
    int length = 0;
    uint8_t low = 0x80, high = 0xbf;
    if (b >= 0xc2 && b <= 0xdf)
        length = 2;
    else if (b >= 0xe0 && b <= 0xef)
        length = 3, low = b == 0xe0 ? 0xa0 : 0x80, high = b == 0xed ? 0x9f : 0xbf;
    else if (b >= 0xf0 && b <= 0xf4)
        length = 4, low = b == 0xf0 ? 0x90 : 0x80, high = b == 0xf4 ? 0x8f : 0xbf;
    if (!length)
        return {REPLACEMENT_CHARACTER, 1, false};
    uint32_t code = b & (0x7f >> length);
    for (int i = 1; i < length; ++i) {
        if (size_t(i) >= n || s[i] < low || s[i] > high)
            return {REPLACEMENT_CHARACTER, i, false};
        code = code << 6 | (s[i] & 0x3f);
        low = 0x80, high = 0xbf;
    }
    return {code, length, true};
}

Utf16Char decode_utf16(const WCHAR *s, size_t n) {
    uint32_t c = s[0];
    if (c < 0xd800 || c >= 0xe000)
        return {c, 1, true};
    if (c < 0xdc00 && n > 1 && s[1] >= 0xdc00 && s[1] < 0xe000)
        return {0x10000 + ((c - 0xd800) << 10) + (s[1] - 0xdc00u), 2, true};
    return {REPLACEMENT_CHARACTER, 1, false};
}

void append_utf8(std::string &out, uint32_t c) {
    if (c < 0x80) {
        out += char(c);
        return;
    }
    int length = c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    char bytes[4];
    for (int i = length - 1; i > 0; --i, c >>= 6)
        bytes[i] = char(0x80 | (c & 0x3f));
    bytes[0] = char((0xf00 >> length) | c);
    out.append(bytes, length);
}

void append_utf16(std::u16string &out, uint32_t c) {
    if (c >= 0x10000) {
        out += char16_t(0xd800 + ((c - 0x10000) >> 10));
        out += char16_t(0xdc00 + ((c - 0x10000) & 0x3ff));
    } else {
        out += char16_t(c);
    }
}

namespace {
// Code page 1252's bytes 0x80..0x9F; 0 where it assigns none.
const uint16_t cp1252_high[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};
} // namespace

uint32_t unicode_of_cp1252(uint8_t b) {
    if (b < 0x80 || b >= 0xa0)
        return b;
    uint32_t c = cp1252_high[b - 0x80];
    return c ? c : uint32_t(NOT_IN_CODE_PAGE);
}

int cp1252_of_unicode(uint32_t c) {
    if (c < 0x80 || (c >= 0xa0 && c < 0x100))
        return int(c);
    for (int i = 0; i < 32; ++i)
        if (cp1252_high[i] && cp1252_high[i] == c)
            return 0x80 + i;
    return -1;
}

int ansi_byte_of(uint32_t code) {
    int b = cp1252_of_unicode(code);
    if (b < 0 && code >= 0x80 && code < 0xa0 && unicode_of_cp1252(uint8_t(code)) == NOT_IN_CODE_PAGE)
        b = int(code);
    return b;
}

std::string utf8_of_ansi(const char *s) {
    std::string out;
    for (; s && *s; ++s) {
        uint32_t c = unicode_of_cp1252(uint8_t(*s));
        append_utf8(out, c == NOT_IN_CODE_PAGE ? uint8_t(*s) : c);
    }
    return out;
}

std::string utf8_of_wide(const WCHAR *s) {
    std::string out;
    size_t n = 0;
    while (s && s[n])
        ++n;
    for (size_t i = 0; i < n;) {
        Utf16Char c = decode_utf16(s + i, n - i);
        append_utf8(out, c.code);
        i += c.length;
    }
    return out;
}

std::string ansi_of_utf8(const std::string &s) {
    std::string out;
    const uint8_t *p = (const uint8_t *)s.data();
    for (size_t i = 0; i < s.size();) {
        Utf8Char c = decode_utf8(p + i, s.size() - i);
        int b = c.valid ? ansi_byte_of(c.code) : -1;
        out += b < 0 ? '?' : char(b);
        i += c.length;
    }
    return out;
}

std::u16string wide_of_utf8(const std::string &s) {
    std::u16string out;
    const uint8_t *p = (const uint8_t *)s.data();
    for (size_t i = 0; i < s.size();) {
        Utf8Char c = decode_utf8(p + i, s.size() - i);
        append_utf16(out, c.code);
        i += c.length;
    }
    return out;
}

} // namespace pe
