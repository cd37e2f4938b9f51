// The text codec as DLL code meets it through MultiByteToWideChar and
// WideCharToMultiByte: valid and invalid sequences in each direction, with
// and without the flags that make invalid input an error.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>
#include <functional>
#include <string>
#include "windows/host.h"
#include "support/standin_imports.h"

namespace {

// Wide characters are uint16_t because Windows uses 16-bit units, whatever size the host gives
// wchar_t.
typedef int(PE_STDCALL *ToWide)(uint32_t, uint32_t, const char *, int, uint16_t *, int);
typedef int(PE_STDCALL *ToBytes)(uint32_t, uint32_t, const uint16_t *, int, char *, int, const char *, int *);
typedef uint32_t(PE_STDCALL *LastError)();

// Each direction has its own flag for rejecting invalid input: MB_ERR goes to to_wide and WC_ERR
// to to_bytes.
enum : uint32_t { UTF8 = 65001, ANSI = 0, MB_ERR = 8, WC_ERR = 0x80 };
enum : uint32_t { NO_TRANSLATION = 1113, INVALID_PARAMETER = 87, INSUFFICIENT = 122, INVALID_FLAGS = 1004 };

class Text : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(pe::install_teb()); }
    // These members are initialised when the fixture is constructed, before SetUp() runs. The
    // functions are looked up at that point but first called in the test bodies, once the TEB is
    // installed.
    ToWide to_wide = k32<ToWide>("MultiByteToWideChar");
    ToBytes to_bytes = k32<ToBytes>("WideCharToMultiByte");
    LastError last_error = k32<LastError>("GetLastError");

    // Converts with an explicit length, so no terminator is read or counted in the result. A
    // return of 0 becomes the text "<fail>", which lets one comparison cover both outcomes. The
    // output must fit in 32 units.
    std::u16string wide(uint32_t page, uint32_t flags, const std::string &in) {
        uint16_t out[32];
        int n = to_wide(page, flags, in.data(), int(in.size()), out, 32);
        return n > 0 ? std::u16string((const char16_t *)out, n) : u"<fail>";
    }
    // The mirror of wide(). The default character is always null here, because UTF-8 refuses one;
    // a test that wants its own calls to_bytes directly.
    std::string bytes(uint32_t page, uint32_t flags, const std::u16string &in, int *used = nullptr) {
        char out[32];
        int n = to_bytes(page, flags, (const uint16_t *)in.data(), int(in.size()), out, 32, nullptr, used);
        return n > 0 ? std::string(out, n) : "<fail>";
    }
};

TEST_F(Text, Utf8ToUtf16ReplacesEachMaximalInvalidSubpart) {
    // One U+FFFD stands for the longest run that could still begin a valid sequence. E2 82 is a
    // good start cut short and gives one. In E0 80 AF the 80 can't follow E0, which needs A0 to
    // BF, so each of the three bytes gives its own.
    struct Case {
        const char *name;
        std::string in;
        std::u16string lenient; // without MB_ERR_INVALID_CHARS
        bool valid;
    } cases[] = {
        {"ASCII", "ab", u"ab", true},
        {"two bytes", "\xc3\xa9", u"\u00e9", true},
        {"three bytes", "\xe2\x82\xac", u"\u20ac", true},
        {"four bytes: a surrogate pair", "\xf0\x9f\x98\x80", u"\U0001F600", true},
        {"highest code point", "\xf4\x8f\xbf\xbf", u"\U0010FFFF", true},
        {"stray continuation byte", "a\x80z", u"a\ufffdz", false},
        {"truncated at the end", "a\xe2\x82", u"a\ufffd", false},
        {"truncated before ASCII", "\xe2\x82z", u"\ufffdz", false},
        {"overlong two bytes", "\xc0\xaf", u"\ufffd\ufffd", false},
        {"overlong three bytes", "\xe0\x80\xaf", u"\ufffd\ufffd\ufffd", false},
        {"encoded surrogate", "\xed\xa0\x80", u"\ufffd\ufffd\ufffd", false},
        {"above U+10FFFF", "\xf4\x90\x80\x80", u"\ufffd\ufffd\ufffd\ufffd", false},
        {"byte never used", "\xff", u"\ufffd", false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(wide(UTF8, 0, c.in), c.lenient) << c.name;
        // Valid input must convert the same with the strict flag; invalid input must then fail as
        // a whole instead of being repaired.
        if (c.valid) {
            EXPECT_EQ(wide(UTF8, MB_ERR, c.in), c.lenient) << c.name;
        } else {
            EXPECT_EQ(wide(UTF8, MB_ERR, c.in), u"<fail>") << c.name;
            EXPECT_EQ(last_error(), NO_TRANSLATION) << c.name;
        }
    }
}

TEST_F(Text, Utf16ToUtf8ReplacesLoneSurrogates) {
    struct Case {
        const char *name;
        std::u16string in;
        std::string lenient; // without WC_ERR_INVALID_CHARS
        bool valid;
    } cases[] = {
        {"ASCII and two bytes", u"a\u00e9", "a\xc3\xa9", true},
        {"three bytes", u"\u20ac", "\xe2\x82\xac", true},
        {"surrogate pair", u"\U0001F600", "\xf0\x9f\x98\x80", true},
        {"lone high surrogate", std::u16string(1, char16_t(0xd83d)) + u"a",
         "\xef\xbf\xbd"
         "a",
         false},
        {"lone low surrogate", std::u16string(1, char16_t(0xde00)), "\xef\xbf\xbd", false},
        {"pair reversed", std::u16string{char16_t(0xde00), char16_t(0xd83d)}, "\xef\xbf\xbd\xef\xbf\xbd", false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(bytes(UTF8, 0, c.in), c.lenient) << c.name;
        EXPECT_EQ(bytes(UTF8, WC_ERR, c.in), c.valid ? c.lenient : "<fail>") << c.name;
        if (!c.valid) {
            EXPECT_EQ(last_error(), NO_TRANSLATION) << c.name;
        }
    }
}

TEST_F(Text, AnsiIsCodePage1252BothWays) {
    EXPECT_EQ(k32<uint32_t(PE_STDCALL *)()>("GetACP")(), 1252u);
    // The euro sign and the curly quotes live in 0x80..0x9F; the five bytes
    // the code page leaves unassigned pass through as U+0081 and so on.
    EXPECT_EQ(wide(ANSI, 0, "a\x80\x93\xe9\x81\x9d"), u"a\u20ac\u201c\u00e9\u0081\u009d");
    // Even the strict flag accepts an unassigned byte, as passing it through does not count as
    // invalid. The page is named by number here, where the other calls use ANSI.
    EXPECT_EQ(wide(1252, MB_ERR, "\x8f"), u"\u008f");
    // Starts at -1 so that the 0 expected below proves the call wrote the flag.
    int used = -1;
    EXPECT_EQ(bytes(ANSI, 0, u"a\u20ac\u201c\u00e9\u0081", &used), "a\x80\x93\xe9\x81");
    EXPECT_EQ(used, 0);
    EXPECT_EQ(bytes(ANSI, 0, u"\u0080", &used), "?") << "0x80 is the euro sign's, not U+0080's";
    EXPECT_EQ(used, 1);
    // The input is three UTF-16 units, U+0100 and a surrogate pair, yet only two '?' come out.
    EXPECT_EQ(bytes(ANSI, 0, u"\u0100\U0001F600", &used), "??") << "one default character for a pair";
    EXPECT_EQ(used, 1);
    char out[4];
    EXPECT_EQ(to_bytes(ANSI, 0, (const uint16_t *)u"\u0100", 1, out, 4, "#", nullptr), 1);
    EXPECT_EQ(out[0], '#') << "the caller's default character";
}

TEST_F(Text, SizesAndParametersFollowWindows) {
    uint16_t w[8];
    char b[8];
    // A length of -1 reads up to and including the terminator: C3 A9, 'z' and the null make three
    // units. With room for only two, the next call returns 0 rather than a partial count.
    EXPECT_EQ(to_wide(UTF8, 0, "\xc3\xa9z", -1, nullptr, 0), 3) << "a size query counts the terminator";
    EXPECT_EQ(to_wide(UTF8, 0, "\xc3\xa9z", -1, w, 2), 0);
    EXPECT_EQ(last_error(), INSUFFICIENT);
    // The other way, U+00E9 takes two bytes, 'z' one and the terminator one, so a buffer of 3 is
    // one byte short.
    EXPECT_EQ(to_bytes(UTF8, 0, (const uint16_t *)u"\u00e9z", -1, nullptr, 0, nullptr, nullptr), 4);
    EXPECT_EQ(to_bytes(UTF8, 0, (const uint16_t *)u"\u00e9z", -1, b, 3, nullptr, nullptr), 0);
    EXPECT_EQ(last_error(), INSUFFICIENT);
    struct Case {
        const char *name;
        // std::function lets calls to both converters, with their different signatures, share one
        // table. The lambdas capture w and b by reference, so they must run while this test's
        // locals are alive.
        std::function<int()> call;
        uint32_t error;
    } cases[] = {
        {"empty input", [&] { return to_wide(UTF8, 0, "", 0, w, 8); }, INVALID_PARAMETER},
        {"no input", [&] { return to_wide(UTF8, 0, nullptr, 1, w, 8); }, INVALID_PARAMETER},
        {"code page not installed", [&] { return to_wide(932, 0, "a", 1, w, 8); }, INVALID_PARAMETER},
        {"UTF-8 takes no MB_PRECOMPOSED", [&] { return to_wide(UTF8, 1, "a", 1, w, 8); }, INVALID_FLAGS},
        {"UTF-8 has no default character",
         [&] { return to_bytes(UTF8, 0, (const uint16_t *)u"a", 1, b, 8, "?", nullptr); }, INVALID_PARAMETER},
        {"WC_ERR_INVALID_CHARS is for UTF-8",
         [&] { return to_bytes(ANSI, WC_ERR, (const uint16_t *)u"a", 1, b, 8, nullptr, nullptr); }, INVALID_FLAGS},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.call(), 0) << c.name;
        EXPECT_EQ(last_error(), c.error) << c.name;
    }
}

} // namespace
