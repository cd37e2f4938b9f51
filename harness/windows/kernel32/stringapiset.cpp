// KERNEL32.dll's code-page conversions (stringapiset.h), over the text codec.
#include <string.h>
#include <vector>
#include "codec/text_codec.h"
#include "windows/standin.h"
#include "windows/teb.h"

namespace pe {

// ---- the conversions of KERNEL32.dll

namespace {

typedef int32_t BOOL;
typedef uint32_t DWORD;

enum : DWORD {
    CP_ACP = 0,
    CP_THREAD_ACP = 3,
    CP_1252 = 1252,
    CP_LATIN1 = 28591,
    CP_UTF8 = 65001,
    MB_PRECOMPOSED = 1,
    MB_ERR_INVALID_CHARS = 8,
    WC_ERR_INVALID_CHARS = 0x80,
    WC_NO_BEST_FIT_CHARS = 0x400,
    ERROR_INVALID_FLAGS = 1004,
};

// The code pages modelled: the ANSI one (1252), ISO 8859-1 and UTF-8.
// Any other fails as a code page that is not installed does.
enum class Page { NONE, ANSI, LATIN1, UTF8 };
Page page_of(DWORD code_page) {
    switch (code_page) {
    case CP_ACP:
    case CP_THREAD_ACP:
    case CP_1252: return Page::ANSI;
    case CP_LATIN1: return Page::LATIN1;
    case CP_UTF8: return Page::UTF8;
    }
    return Page::NONE;
}

// A buffer too small still gets what fits of the text, whole characters
// only, before the call fails with ERROR_INSUFFICIENT_BUFFER.
size_t fitting(const std::vector<size_t> &ends, size_t room) {
    size_t fit = 0;
    for (size_t end : ends)
        if (end <= room)
            fit = end;
    return fit;
}

int WINAPI MultiByteToWideChar(DWORD code_page, DWORD flags, const char *in, int in_length, WCHAR *out, int out_size) {
    Page page = page_of(code_page);
    // Any negative length, not only -1, means the text ends at its NUL.
    if (page == Page::NONE || !in || !in_length || out_size < 0 || (out_size && !out) ||
        (out && (const void *)out == (const void *)in))
        return set_last_error(ERROR_INVALID_PARAMETER), 0;
    // UTF-8 takes no flag but MB_ERR_INVALID_CHARS.
    if (page == Page::UTF8 ? (flags & ~MB_ERR_INVALID_CHARS) : (flags & ~(MB_PRECOMPOSED | MB_ERR_INVALID_CHARS)))
        return set_last_error(ERROR_INVALID_FLAGS), 0;
    const uint8_t *s = (const uint8_t *)in;
    size_t n = in_length < 0 ? strlen(in) + 1 : size_t(in_length);
    std::u16string wide;
    std::vector<size_t> ends; // where each character's units end
    for (size_t i = 0; i < n;) {
        uint32_t c = s[i];
        int used = 1;
        if (page == Page::UTF8) {
            Utf8Char u = decode_utf8(s + i, n - i);
            if (!u.valid && (flags & MB_ERR_INVALID_CHARS))
                return set_last_error(ERROR_NO_UNICODE_TRANSLATION), 0;
            c = u.code, used = u.length;
        } else if (page == Page::ANSI && unicode_of_cp1252(s[i]) != NOT_IN_CODE_PAGE) {
            c = unicode_of_cp1252(s[i]);
        }
        append_utf16(wide, c);
        ends.push_back(wide.size());
        i += used;
    }
    if (out_size) {
        memcpy(out, wide.data(), fitting(ends, size_t(out_size)) * sizeof(WCHAR));
        if (wide.size() > size_t(out_size))
            return set_last_error(ERROR_INSUFFICIENT_BUFFER), 0;
    }
    return int(wide.size());
}

// There is no best-fit mapping: a character the code page lacks always
// becomes the default character, as with WC_NO_BEST_FIT_CHARS.
int WINAPI WideCharToMultiByte(DWORD code_page, DWORD flags, const WCHAR *in, int in_length, char *out, int out_size,
                               const char *default_char, BOOL *used_default) {
    Page page = page_of(code_page);
    if (page == Page::NONE || !in || !in_length || out_size < 0 || (out_size && !out) ||
        (out && (const void *)out == (const void *)in))
        return set_last_error(ERROR_INVALID_PARAMETER), 0;
    if (page == Page::UTF8) {
        // UTF-8 has no default character to report.
        if (default_char || used_default)
            return set_last_error(ERROR_INVALID_PARAMETER), 0;
        if (flags & ~WC_ERR_INVALID_CHARS)
            return set_last_error(ERROR_INVALID_FLAGS), 0;
    } else if (flags & ~WC_NO_BEST_FIT_CHARS) {
        return set_last_error(ERROR_INVALID_FLAGS), 0;
    }
    size_t n = size_t(in_length);
    if (in_length < 0)
        for (n = 1; in[n - 1]; ++n) {
        }
    std::string bytes;
    std::vector<size_t> ends;
    bool defaulted = false;
    for (size_t i = 0; i < n; ends.push_back(bytes.size())) {
        Utf16Char c = decode_utf16(in + i, n - i);
        i += c.length;
        if (page == Page::UTF8) {
            if (!c.valid && (flags & WC_ERR_INVALID_CHARS))
                return set_last_error(ERROR_NO_UNICODE_TRANSLATION), 0;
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
    if (used_default)
        *used_default = defaulted;
    if (out_size) {
        memcpy(out, bytes.data(), fitting(ends, size_t(out_size)));
        if (bytes.size() > size_t(out_size))
            return set_last_error(ERROR_INSUFFICIENT_BUFFER), 0;
    }
    return int(bytes.size());
}

DWORD WINAPI GetACP() { return CP_1252; }
// Code page 1252 has no lead bytes; other code pages are not modelled.
BOOL WINAPI IsDBCSLeadByteEx(DWORD code_page, uint8_t) {
    if (page_of(code_page) == Page::NONE)
        return set_last_error(ERROR_INVALID_PARAMETER), 0;
    return 0;
}

} // namespace

#define E(name) \
    { #name, (const void *)&name }

std::vector<Export> text_exports() {
    return {E(MultiByteToWideChar), E(WideCharToMultiByte), E(GetACP), E(IsDBCSLeadByteEx)};
}

} // namespace pe
