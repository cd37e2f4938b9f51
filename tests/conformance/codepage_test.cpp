// MultiByteToWideChar and WideCharToMultiByte, held against what Windows
// answers.  Source: Wine's conformance tests dlls/kernel32/tests/codepage.c
// (test_negative_source_length: any negative length is the text up to and
// with its NUL, the last error untouched; test_negative_dest_length and
// test_other_invalid_parameters; the buffer that is too small: what fits is
// written, whole characters, then ERROR_INSUFFICIENT_BUFFER).
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>
#include <string>
#include "support/standin_imports.h"

namespace {

typedef int(PE_STDCALL *ToWide)(uint32_t, uint32_t, const char *, int, uint16_t *, int);
typedef int(PE_STDCALL *ToBytes)(uint32_t, uint32_t, const uint16_t *, int, char *, int, const char *, int *);
typedef uint32_t(PE_STDCALL *LastError)();
typedef void(PE_STDCALL *SetLastError)(uint32_t);

const uint32_t ANSI = 0, UTF8 = 65001, INSUFFICIENT = 122, INVALID_PARAMETER = 87, UNTOUCHED = 0xdeadbeef;

TEST(CodePages, NegativeLengthsAndBuffersTooSmall) {
    auto to_wide = k32<ToWide>("MultiByteToWideChar");
    auto to_bytes = k32<ToBytes>("WideCharToMultiByte");
    auto last_error = k32<LastError>("GetLastError");
    auto set_last_error = k32<SetLastError>("SetLastError");
    const char16_t *foobar = u"foobar";
    struct Case {
        uint32_t page;
        const char *bytes;    // the narrow side, NUL-terminated
        const char16_t *wide; // the wide side, NUL-terminated
        int length, size;     // source length, buffer size
        int result;           // what both directions answer
        uint32_t error;       // UNTOUCHED: the last error stays
        const char *fits;     // what the buffer holds after the call
    } cases[] = {
        {ANSI, "foobar", foobar, -1, 10, 7, UNTOUCHED, "foobar"},
        {ANSI, "foobar", foobar, -2, 10, 7, UNTOUCHED, "foobar"},
        {ANSI, "foobar", foobar, -2002, 10, 7, UNTOUCHED, "foobar"},
        {ANSI, "foobar", foobar, -2002, 0, 7, UNTOUCHED, ""}, // only the size asked
        {ANSI, "foobar", foobar, -1, 3, 0, INSUFFICIENT, "foo"},
        {ANSI, "foobar", foobar, 6, 6, 6, UNTOUCHED, "foobar"},
        {ANSI, "foobar", foobar, 6, 5, 0, INSUFFICIENT, "fooba"},
        {ANSI, "foobar", foobar, 6, -1, 0, INVALID_PARAMETER, ""},
        // UTF-8: whole characters only: "\u00e9" is two bytes, one unit.
        {UTF8, "a\xc3\xa9z", u"a\u00e9z", -1, 2, 0, INSUFFICIENT, nullptr},
    };
    for (const Case &c : cases) {
        uint16_t wide[16];
        char bytes[16];
        memset(wide, 0, sizeof wide);
        memset(bytes, 0, sizeof bytes);
        set_last_error(UNTOUCHED);
        int w = to_wide(c.page, 0, c.bytes, c.length, c.size ? wide : nullptr, c.size);
        EXPECT_EQ(w, c.result) << c.bytes << " " << c.length << " " << c.size;
        EXPECT_EQ(last_error(), c.error) << c.bytes << " " << c.length << " " << c.size;
        set_last_error(UNTOUCHED);
        int b =
            to_bytes(c.page, 0, (const uint16_t *)c.wide, c.length, c.size ? bytes : nullptr, c.size, nullptr, nullptr);
        EXPECT_EQ(b, c.result) << c.bytes << " " << c.length << " " << c.size;
        EXPECT_EQ(last_error(), c.error) << c.bytes << " " << c.length << " " << c.size;
        if (c.fits) {
            EXPECT_EQ(std::string(bytes), c.fits);
            std::u16string got((const char16_t *)wide);
            EXPECT_EQ(std::string(got.begin(), got.end()), c.fits);
        }
    }
    // UTF-8 cut at a character: "a" and no half of the next one.
    char bytes[8] = "xxxxxxx";
    EXPECT_EQ(to_bytes(UTF8, 0, (const uint16_t *)u"a\u00e9z", -1, bytes, 2, nullptr, nullptr), 0);
    EXPECT_EQ(std::string(bytes, 3), "axx");
    uint16_t wide[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(to_wide(UTF8, 0, "a\xf0\x9f\x98\x80", -1, wide, 2), 0) << "a surrogate pair does not fit in one unit";
    EXPECT_EQ(wide[0], 'a');
    EXPECT_EQ(wide[1], 'x');
}

} // namespace
