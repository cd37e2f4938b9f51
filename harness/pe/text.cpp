// The text codec and the code-page conversions of KERNEL32.dll.  ANSI is
// code page 1252, as on a western Windows; UTF-8 follows Unicode's table of
// well-formed sequences, which Windows' converter applies too.
#include <string.h>
#include "standin.h"
#include "teb.h"
#include "text.h"

namespace pe {

Utf8Char decode_utf8(const uint8_t *s, size_t n) {
    uint8_t b = s[0];
    if (b < 0x80) return {b, 1, true};
    // The sequence's length and the range of its second byte, which rules
    // out overlong forms, surrogates and code points above U+10FFFF.
    int length = 0;
    uint8_t low = 0x80, high = 0xbf;
    if (b >= 0xc2 && b <= 0xdf) length = 2;
    else if (b >= 0xe0 && b <= 0xef) length = 3, low = b == 0xe0 ? 0xa0 : 0x80, high = b == 0xed ? 0x9f : 0xbf;
    else if (b >= 0xf0 && b <= 0xf4) length = 4, low = b == 0xf0 ? 0x90 : 0x80, high = b == 0xf4 ? 0x8f : 0xbf;
    if (!length) return {REPLACEMENT_CHARACTER, 1, false};
    uint32_t code = b & (0x7f >> length);
    for (int i = 1; i < length; ++i) {
        if (size_t(i) >= n || s[i] < low || s[i] > high) return {REPLACEMENT_CHARACTER, i, false};
        code = code << 6 | (s[i] & 0x3f);
        low = 0x80, high = 0xbf;
    }
    return {code, length, true};
}

Utf16Char decode_utf16(const WCHAR *s, size_t n) {
    uint32_t c = s[0];
    if (c < 0xd800 || c >= 0xe000) return {c, 1, true};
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
    for (int i = length - 1; i > 0; --i, c >>= 6) bytes[i] = char(0x80 | (c & 0x3f));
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
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178,
};
} // namespace

uint32_t unicode_of_cp1252(uint8_t b) {
    if (b < 0x80 || b >= 0xa0) return b;
    uint32_t c = cp1252_high[b - 0x80];
    return c ? c : uint32_t(NOT_IN_CODE_PAGE);
}

int cp1252_of_unicode(uint32_t c) {
    if (c < 0x80 || (c >= 0xa0 && c < 0x100)) return int(c);
    for (int i = 0; i < 32; ++i)
        if (cp1252_high[i] && cp1252_high[i] == c) return 0x80 + i;
    return -1;
}

namespace {
// The ANSI byte of a code point: code page 1252's, the five unassigned
// bytes as themselves (U+0081 and so on), else -1.
int ansi_byte_of(uint32_t code) {
    int b = cp1252_of_unicode(code);
    if (b < 0 && code >= 0x80 && code < 0xa0 && unicode_of_cp1252(uint8_t(code)) == NOT_IN_CODE_PAGE) b = int(code);
    return b;
}
} // namespace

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
    while (s && s[n]) ++n;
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

// ---- the conversions of KERNEL32.dll

namespace {

typedef int32_t BOOL;
typedef uint32_t DWORD;

enum : DWORD {
    CP_ACP = 0, CP_THREAD_ACP = 3, CP_1252 = 1252, CP_LATIN1 = 28591, CP_UTF8 = 65001,
    MB_PRECOMPOSED = 1, MB_ERR_INVALID_CHARS = 8, WC_ERR_INVALID_CHARS = 0x80, WC_NO_BEST_FIT_CHARS = 0x400,
    ERROR_INVALID_FLAGS = 1004,
};

// The code pages modelled: the ANSI one (1252), ISO 8859-1 and UTF-8.
// Any other fails as a code page that is not installed does.
enum class Page { NONE, ANSI, LATIN1, UTF8 };
Page page_of(DWORD code_page) {
    switch (code_page) {
    case CP_ACP: case CP_THREAD_ACP: case CP_1252: return Page::ANSI;
    case CP_LATIN1: return Page::LATIN1;
    case CP_UTF8: return Page::UTF8;
    }
    return Page::NONE;
}

int WINAPI MultiByteToWideChar(DWORD code_page, DWORD flags, const char *in, int in_length, WCHAR *out, int out_size) {
    Page page = page_of(code_page);
    if (page == Page::NONE || !in || !in_length || in_length < -1 || out_size < 0 || (out_size && !out) ||
        (out && (const void *)out == (const void *)in))
        return set_last_error(ERROR_INVALID_PARAMETER), 0;
    // UTF-8 takes no flag but MB_ERR_INVALID_CHARS.
    if (page == Page::UTF8 ? (flags & ~MB_ERR_INVALID_CHARS) : (flags & ~(MB_PRECOMPOSED | MB_ERR_INVALID_CHARS)))
        return set_last_error(ERROR_INVALID_FLAGS), 0;
    const uint8_t *s = (const uint8_t *)in;
    size_t n = in_length < 0 ? strlen(in) + 1 : size_t(in_length);
    std::u16string wide;
    for (size_t i = 0; i < n;) {
        uint32_t c = s[i];
        int used = 1;
        if (page == Page::UTF8) {
            Utf8Char u = decode_utf8(s + i, n - i);
            if (!u.valid && (flags & MB_ERR_INVALID_CHARS)) return set_last_error(ERROR_NO_UNICODE_TRANSLATION), 0;
            c = u.code, used = u.length;
        } else if (page == Page::ANSI && unicode_of_cp1252(s[i]) != NOT_IN_CODE_PAGE) {
            c = unicode_of_cp1252(s[i]);
        }
        append_utf16(wide, c);
        i += used;
    }
    if (out_size) {
        if (wide.size() > size_t(out_size)) return set_last_error(ERROR_INSUFFICIENT_BUFFER), 0;
        memcpy(out, wide.data(), wide.size() * sizeof(WCHAR));
    }
    return int(wide.size());
}

// There is no best-fit mapping: a character the code page lacks always
// becomes the default character, as with WC_NO_BEST_FIT_CHARS.
int WINAPI WideCharToMultiByte(DWORD code_page, DWORD flags, const WCHAR *in, int in_length, char *out, int out_size,
                               const char *default_char, BOOL *used_default) {
    Page page = page_of(code_page);
    if (page == Page::NONE || !in || !in_length || in_length < -1 || out_size < 0 || (out_size && !out) ||
        (out && (const void *)out == (const void *)in))
        return set_last_error(ERROR_INVALID_PARAMETER), 0;
    if (page == Page::UTF8) {
        // UTF-8 has no default character to report.
        if (default_char || used_default) return set_last_error(ERROR_INVALID_PARAMETER), 0;
        if (flags & ~WC_ERR_INVALID_CHARS) return set_last_error(ERROR_INVALID_FLAGS), 0;
    } else if (flags & ~WC_NO_BEST_FIT_CHARS) {
        return set_last_error(ERROR_INVALID_FLAGS), 0;
    }
    size_t n = size_t(in_length);
    if (in_length < 0)
        for (n = 1; in[n - 1]; ++n) {
        }
    std::string bytes;
    bool defaulted = false;
    for (size_t i = 0; i < n;) {
        Utf16Char c = decode_utf16(in + i, n - i);
        i += c.length;
        if (page == Page::UTF8) {
            if (!c.valid && (flags & WC_ERR_INVALID_CHARS)) return set_last_error(ERROR_NO_UNICODE_TRANSLATION), 0;
            append_utf8(bytes, c.code);
            continue;
        }
        int b = !c.valid ? -1 : page == Page::LATIN1 ? (c.code < 0x100 ? int(c.code) : -1) : ansi_byte_of(c.code);
        if (b < 0) {
            b = uint8_t(default_char ? *default_char : '?');
            defaulted = true;
        }
        bytes += char(b);
    }
    if (used_default) *used_default = defaulted;
    if (out_size) {
        if (bytes.size() > size_t(out_size)) return set_last_error(ERROR_INSUFFICIENT_BUFFER), 0;
        memcpy(out, bytes.data(), bytes.size());
    }
    return int(bytes.size());
}

DWORD WINAPI GetACP() { return CP_1252; }
// Code page 1252 has no lead bytes; other code pages are not modelled.
BOOL WINAPI IsDBCSLeadByteEx(DWORD code_page, uint8_t) {
    if (page_of(code_page) == Page::NONE) return set_last_error(ERROR_INVALID_PARAMETER), 0;
    return 0;
}

} // namespace

#define E(name) {#name, (const void *)&name}

std::vector<Export> text_exports() {
    return {E(MultiByteToWideChar), E(WideCharToMultiByte), E(GetACP), E(IsDBCSLeadByteEx)};
}

} // namespace pe
