// The private profile (ini) functions, held against what Windows answers.
// Source of every row: Wine's conformance tests dlls/kernel32/tests/profile.c
// (test_profile_int, test_profile_string, test_profile_sections,
// test_profile_sections_names, test_profile_existing,
// test_GetPrivateProfileString with CR LF and CR-only files,
// test_WritePrivateProfileString), whose expectations are Windows' answers
// (todo_wine rows included: those are where Wine differs).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <fstream>
#include <sstream>
#include <string>
#include "windows/host.h"
#include "support/standin_imports.h"

namespace {

// Each test puts an ini file into a fresh temporary directory, calls the profile functions on it
// by its Windows path, and compares the return value, the buffer, the last error or the bytes left
// on disk. The fixture joins the two views: file() works on the host's path, while INI names the
// same file as the tested functions see it. The function pointers are looked up when the fixture
// is constructed, and SetUp then prepares the thread block and the game directory before the first
// profile call. Buffers that hold lists are compared through joined(), which makes their NULs
// visible.
typedef uint32_t(PE_STDCALL *GetStringFn)(const char *, const char *, const char *, char *, uint32_t, const char *);
typedef uint32_t(PE_STDCALL *GetIntFn)(const char *, const char *, int32_t, const char *);
typedef uint32_t(PE_STDCALL *GetSectionFn)(const char *, char *, uint32_t, const char *);
typedef uint32_t(PE_STDCALL *GetNamesFn)(char *, uint32_t, const char *);
typedef int(PE_STDCALL *WriteStringFn)(const char *, const char *, const char *, const char *);
// Handles are passed as 32-bit numbers, so a failed open shows as 0xffffffff.
typedef uint32_t(PE_STDCALL *CreateFileAFn)(const char *, uint32_t, uint32_t, void *, uint32_t, uint32_t, uint32_t);
typedef int(PE_STDCALL *CloseFn)(uint32_t);
typedef uint32_t(PE_STDCALL *LastErrorFn)();
typedef void(PE_STDCALL *SetLastErrorFn)(uint32_t);

const uint32_t GENERIC_READ = 0x80000000, GENERIC_WRITE = 0x40000000, SHARE_READ = 1, SHARE_WRITE = 2;
const uint32_t FILE_NOT_FOUND = 2, ACCESS_DENIED = 5, SHARING_VIOLATION = 32, INVALID_PARAMETER = 87;
// The file name has to stay the same as in file(), which opens test.ini in the directory that
// SetUp registers as the game's.
const char *const INI = "C:\\Game\\test.ini";

class Profile : public testing::Test {
protected:
    std::string game;
    GetStringFn get = k32<GetStringFn>("GetPrivateProfileStringA");
    GetIntFn get_int = k32<GetIntFn>("GetPrivateProfileIntA");
    GetSectionFn get_section = k32<GetSectionFn>("GetPrivateProfileSectionA");
    GetNamesFn get_names = k32<GetNamesFn>("GetPrivateProfileSectionNamesA");
    WriteStringFn put = k32<WriteStringFn>("WritePrivateProfileStringA");
    LastErrorFn last_error = k32<LastErrorFn>("GetLastError");
    SetLastErrorFn set_last_error = k32<SetLastErrorFn>("SetLastError");

    void SetUp() override {
        // The thread block comes first because Windows keeps the last error there, and these tests
        // set and read it.
        ASSERT_TRUE(pe::install_teb());
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/qd_profile_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        game = pattern;
        pe::set_game_directory(game);
        pe::set_notice_hook([](const pe::Notice &) {});
    }
    void TearDown() override {
        // The hook and the directory are set for the whole process, so both are put back before
        // the next test.
        pe::set_notice_hook(nullptr);
        pe::set_game_directory("");
        EXPECT_EQ(system(("rm -rf '" + game + "'").c_str()), 0);
    }
    // Replaces the whole file. The temporary stream closes at the end of the statement, so the
    // bytes are on disk before a profile function reads them. Binary mode keeps CR and LF as
    // given.
    void file(const std::string &bytes) { std::ofstream(game + "/test.ini", std::ios::binary) << bytes; }
    std::string file() {
        std::ifstream in(game + "/test.ini", std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return in ? s.str() : "<none>";
    }
    bool exists() {
        struct stat st;
        return stat((game + "/test.ini").c_str(), &st) == 0;
    }
    // A list of strings as one string joined by '|'.
    static std::string joined(const char *list, uint32_t n) {
        // The length is passed because a list holds NULs between its strings: "a", NUL, "b", NUL,
        // NUL with n = 5 becomes "a|b||".
        std::string s(list, n);
        for (char &c : s)
            if (!c)
                c = '|';
        return s;
    }
};

TEST_F(Profile, IntegersWrapAtThirtyTwoBits) {
    struct Case {
        // Null means that the file has the section but no ProfileInt line.
        const char *value;
        int32_t fallback;
        // The value modulo 2^32: 4294967297 gives 1 and -4294967297 gives 4294967295. Reading ends
        // at the first non-digit, so "42A..." is 42, and a value that starts with a letter is 0,
        // not the fallback.
        uint32_t want;
    } cases[] = {
        {nullptr, -1, 4294967295u}, // no such key: the default
        {nullptr, 1, 1},
        {"-1", 1, 4294967295u},
        {"+1", -1, 1},
        {"4294967296", -1, 0},
        {"4294967297", 1, 1},
        {"-4294967297", 1, 4294967295u},
        {"42A94967297", -1, 42},
        {"B4294967297", 1, 0},
        {"2147483648", 0, 2147483648u},
    };
    for (const Case &c : cases) {
        file(c.value ? std::string("[Test]\r\nProfileInt=") + c.value + "\r\n" : "[Test]\r\n");
        EXPECT_EQ(get_int("Test", "ProfileInt", c.fallback, INI), c.want) << (c.value ? c.value : "(none)");
    }
    EXPECT_EQ(get_int("Test", "ProfileInt", 70, "C:\\Game\\missing.ini"), 70u);
}

TEST_F(Profile, LineEndsCrLfOrCrAloneReadAlike) {
    for (const char *end : {"\r\n", "\r", "\n"}) {
        std::string e = end;
        file("[section1]" + e + "name1=val1" + e + "name2=\"val2\"" + e + "name3" + e + "name4=a" + e + "[section2]" +
             e);
        char buf[64];
        struct Case {
            const char *section, *key;
            // The size counts the terminating NUL: "val1" needs 5, size 4 leaves "val", and size 1
            // leaves only the NUL. The result counts the characters without it.
            uint32_t size;
            const char *want;
            uint32_t result;
        } cases[] = {
            {"section1", "name1", 64, "val1", 4},
            {"section1", "NaMe1", 64, "val1", 4},
            {"section1", "name2", 64, "val2", 4}, // quotes go
            {"section1", "name4", 64, "a", 1},
            {"section1", "name3", 64, "default", 7}, // a line without '=' is no key
            {"section1", "", 64, "default", 7},
            {"section1", "name1", 4, "val", 3},
            {"section1", "name1", 5, "val1", 4},
            {"section1", "name4", 1, "", 0},
            {"notasection", "name1", 64, "default", 7},
        };
        for (const Case &c : cases) {
            // The message gives the length of the line end, so 2 means CR LF, while CR and LF
            // alone both show as 1.
            EXPECT_EQ(get(c.section, c.key, "default", buf, c.size, INI), c.result) << c.key << " with " << e.size();
            EXPECT_STREQ(buf, c.want) << c.key;
        }
        // The lists: keys without the line that has no '=', sections.
        EXPECT_EQ(get("section1", nullptr, "default", buf, 64, INI), 18u);
        // The result 18 is three names of five letters with a NUL each. The 19th byte is the extra
        // NUL that ends the list and is not counted.
        EXPECT_EQ(joined(buf, 19), "name1|name2|name4||");
        EXPECT_EQ(get(nullptr, "name1", "default", buf, 64, INI), 18u);
        EXPECT_EQ(joined(buf, 19), "section1|section2||");
        EXPECT_EQ(get(nullptr, "name1", "default", buf, 16, INI), 14u);
        // A list that is cut returns size - 2, here 14: "section1" and its NUL take 9 bytes,
        // "secti" takes 5, and two NULs fill up the 16.
        EXPECT_EQ(joined(buf, 16), "section1|secti||");
        EXPECT_EQ(get("section1", nullptr, "default", buf, 16, INI), 14u);
        EXPECT_EQ(joined(buf, 16), "name1|name2|na||");
    }
}

TEST_F(Profile, NulBytesAndLinesWithoutEqualsAreNoEntries) {
    // Written with its terminating NUL, as the test writes it.
    file(std::string("[s]\r\nname1=val1\r\nname2=\r\nname3\r\nname4=val4\r\n", 42) + '\0');
    char buf[100];
    EXPECT_EQ(get("s", nullptr, "", buf, sizeof buf, INI), 18u);
    EXPECT_EQ(joined(buf, 18), "name1|name2|name4|");
    EXPECT_TRUE(put("s", "name5", "val5", INI));
    EXPECT_EQ(get("s", nullptr, "", buf, sizeof buf, INI), 24u);
    // The key written after the stray NUL becomes an entry of its own and adds its five letters
    // and a NUL: 18 + 6 = 24.
    EXPECT_EQ(joined(buf, 24), "name1|name2|name4|name5|");
}

TEST_F(Profile, SectionsListedWithTheirCountsAndErrors) {
    file("[section1]\r\nname1=val1\r\nname2=\r\nname3\r\nname4=val4\r\n[section2]\r\n[section3]\r\n=val5\r\n");
    char buf[100];
    struct Case {
        const char *section;
        uint32_t size;
        // A section's list keeps name3, though it has no '=', unlike the list of keys: 11 + 7 + 6
        // + 11 = 35. Cut at size 24, the result is 22, again size - 2.
        uint32_t result;
        const char *want;
        // 0xdeadbeef here means that the last error is not checked for this row.
        uint32_t error;
    } cases[] = {
        {"section1", 100, 35, "name1=val1|name2=|name3|name4=val4||", 0}, // success clears the last error
        {"section2", 100, 0, "", 0},
        {"section3", 100, 6, "=val5||", 0},
        {"section1", 24, 22, "name1=val1|name2=|name||", 0xdeadbeef},
    };
    for (const Case &c : cases) {
        set_last_error(0xdeadbeef);
        memset(buf, 0, sizeof buf);
        EXPECT_EQ(get_section(c.section, buf, c.size, INI), c.result) << c.section;
        // Only as many bytes as the expected text are compared, so for an empty list the result
        // alone is tested.
        EXPECT_EQ(joined(buf, uint32_t(strlen(c.want))), c.want) << c.section;
        if (c.error != 0xdeadbeef) {
            EXPECT_EQ(last_error(), c.error) << c.section;
        }
    }
    struct Bad {
        const char *section;
        char *buffer;
        uint32_t size;
        const char *file;
        uint32_t error;
    } bad[] = {
        {nullptr, nullptr, 0, nullptr, INVALID_PARAMETER}, {nullptr, nullptr, 0, INI, INVALID_PARAMETER},
        {"section1", nullptr, 0, INI, INVALID_PARAMETER},  {nullptr, buf, 100, INI, INVALID_PARAMETER},
        {"section1", buf, 100, nullptr, FILE_NOT_FOUND}, // a null name is win.ini
    };
    for (const Bad &b : bad) {
        set_last_error(0xdeadbeef);
        EXPECT_EQ(get_section(b.section, b.buffer, b.size, b.file), 0u);
        EXPECT_EQ(last_error(), b.error) << (b.section ? b.section : "(null)");
    }
    // Section names at exact sizes: the list needs room for one more NUL.
    file("[ section1 ]\r\n[section2]\r\n[section3]\r\n");
    struct Size {
        // The three trimmed names take 27 bytes with their NULs. Size 29 returns 27. Size 28 still
        // holds the full list and its end, yet returns 26 like a cut one. At 27 the last name
        // loses its final character.
        uint32_t size, result, nuls; // the two NULs that end the list
    } sizes[] = {{29, 27, 26}, {28, 26, 26}, {27, 25, 25}};
    for (const Size &s : sizes) {
        // A non-zero fill, so the NULs checked below must have been written by the call.
        memset(buf, 0xc, sizeof buf);
        EXPECT_EQ(get_names(buf, s.size, INI), s.result) << s.size;
        EXPECT_TRUE(buf[s.nuls] == 0 && buf[s.nuls + 1] == 0) << s.size;
        EXPECT_STREQ(buf, "section1");
    }
    memset(buf, 0xc, sizeof buf);
    EXPECT_EQ(get_names(buf, 10, "C:\\Game\\not_here.ini"), 0u);
    EXPECT_EQ(buf[0], 0);
    EXPECT_NE(buf[1], 0) << "an empty list is one NUL";
    // A zero-size buffer is left alone.
    strcpy(buf, "kumquat");
    // The result is 0 here, not the length of the default.
    EXPECT_EQ(get("section1", "name1", "default", buf, 0, INI), 0u);
    EXPECT_STREQ(buf, "kumquat");
    EXPECT_EQ(get("section1", "name1", "default", buf, sizeof buf, nullptr), 7u) << "win.ini has no such key";
}

TEST_F(Profile, WritingKeepsTheFileAsWindowsWritesIt) {
    struct Step {
        const char *section, *key, *value;
        // The whole file after this step. The steps run in order on one file, so each starts from
        // what the step before it left.
        const char *want;
    } steps[] = {
        {"App1", "key1", "string1", "[App1]\r\nkey1=string1\r\n"},
        {"App1", "key2", "string2", "[App1]\r\nkey1=string1\r\nkey2=string2\r\n"},
        // A new section follows at once, without a blank line.
        {"App2", "key4", "string4", "[App1]\r\nkey1=string1\r\nkey2=string2\r\n[App2]\r\nkey4=string4\r\n"},
        {"App1", "key2", nullptr, "[App1]\r\nkey1=string1\r\n[App2]\r\nkey4=string4\r\n"},
        {"App1", "key2", nullptr, "[App1]\r\nkey1=string1\r\n[App2]\r\nkey4=string4\r\n"},
        {"App1", nullptr, "string1", "[App2]\r\nkey4=string4\r\n"},
        {"App2", "key4", nullptr, "[App2]\r\n"},
        {"App", "key", "", "[App2]\r\n[App]\r\nkey=\r\n"},
    };
    for (const Step &s : steps) {
        // A null value deletes the key, and deleting it a second time still succeeds. A null key
        // deletes the whole section, whatever value is given.
        EXPECT_TRUE(put(s.section, s.key, s.value, INI)) << s.section;
        EXPECT_EQ(file(), s.want) << s.section << " " << (s.key ? s.key : "(null)");
    }
    // Bytes before the first section stay, NULs and all.
    file(std::string("Data \0 before \0 first \0 section", 31));
    EXPECT_TRUE(put("section1", "key1", "string1", INI));
    // The last line had no line end, so one is added before the new section: 31 + 2 + 12 + 14 = 59
    // bytes. The lengths are explicit because the text holds NULs.
    EXPECT_EQ(file(), std::string("Data \0 before \0 first \0 section\r\n[section1]\r\nkey1=string1\r\n", 59));
}

TEST_F(Profile, WritingRefusesAsWindowsRefuses) {
    struct Case {
        const char *section, *key, *value;
        const char *file;
        bool ok;
        uint32_t error;
        const char *after; // the file afterwards
    } cases[] = {
        {nullptr, "key", "string", INI, false, FILE_NOT_FOUND, "<none>"},
        {"App", nullptr, "string", INI, true, 0, ""}, // deleting from a missing file makes it, empty
        {"App", "key", nullptr, INI, true, 0, ""},
        {"App", "key", "string", "", false, ACCESS_DENIED, "<none>"},
        {nullptr, nullptr, nullptr, INI, true, 0, "<none>"}, // flushes the cache
    };
    for (const Case &c : cases) {
        // Each row starts without a file, so whatever is there afterwards was made by this call.
        unlink((game + "/test.ini").c_str());
        set_last_error(0xdeadbeef);
        EXPECT_EQ(put(c.section, c.key, c.value, c.file) != 0, c.ok);
        if (!c.ok) {
            EXPECT_EQ(last_error(), c.error);
        }
        EXPECT_EQ(file(), c.after);
    }
}

TEST_F(Profile, AFileHeldWithoutSharingRefusesTheProfileFunctions) {
    auto create = k32<CreateFileAFn>("CreateFileA");
    auto close = k32<CloseFn>("CloseHandle");
    struct Case {
        uint32_t access, share;
        // The share mode alone decides, whichever access the open handle has: reading fails
        // without SHARE_READ, and writing fails unless both share bits are given.
        bool write_fails, read_fails;
    } cases[] = {
        {GENERIC_READ, SHARE_READ, true, false},
        {GENERIC_READ, SHARE_WRITE, true, true},
        {GENERIC_WRITE, SHARE_READ, true, false},
        {GENERIC_WRITE, SHARE_WRITE, true, true},
        {GENERIC_READ | GENERIC_WRITE, SHARE_READ, true, false},
        {GENERIC_READ | GENERIC_WRITE, SHARE_WRITE, true, true},
        {GENERIC_READ, SHARE_READ | SHARE_WRITE, false, false},
        {GENERIC_WRITE, SHARE_READ | SHARE_WRITE, false, false},
        {GENERIC_READ | GENERIC_WRITE, SHARE_READ | SHARE_WRITE, false, false},
    };
    char buf[64];
    for (const Case &c : cases) {
        // Written anew for each row, since a write that succeeded has left 12345 behind.
        file("[Test]\r\nProfileInt=123\r\n");
        uint32_t h = create(INI, c.access, c.share, nullptr, 3 /* OPEN_EXISTING */, 0, 0);
        ASSERT_NE(h, 0xffffffffu);
        // "123" has length 3. A refused read falls back to the null default, which gives an empty
        // string and 0.
        EXPECT_EQ(get("Test", "ProfileInt", nullptr, buf, sizeof buf, INI), c.read_fails ? 0u : 3u) << c.share;
        set_last_error(0xdeadbeef);
        int ok = put("Test", "ProfileInt", "12345", INI);
        EXPECT_EQ(!ok, c.write_fails) << c.access << " " << c.share;
        if (!ok) {
            EXPECT_EQ(last_error(), SHARING_VIOLATION);
        }
        // The handle has to go before the next read, because one without SHARE_READ would still
        // block it.
        EXPECT_TRUE(close(h));
        // The length tells which value is on disk: 3 for the old 123, 5 for the new 12345.
        EXPECT_EQ(get("Test", "ProfileInt", nullptr, buf, sizeof buf, INI), c.write_fails ? 3u : 5u);
    }
    // CreateFile itself: a second handle must share what the first one asks for.
    file("x");
    uint32_t h = create(INI, GENERIC_READ, SHARE_READ, nullptr, 3, 0, 0);
    // The new handle shares everything, but the first one shares only reading, so a request to
    // write is refused.
    EXPECT_EQ(create(INI, GENERIC_WRITE, SHARE_READ | SHARE_WRITE, nullptr, 3, 0, 0), 0xffffffffu);
    EXPECT_EQ(last_error(), SHARING_VIOLATION);
    // Both handles read and both share reading, so they can be open together.
    uint32_t again = create(INI, GENERIC_READ, SHARE_READ, nullptr, 3, 0, 0);
    EXPECT_NE(again, 0xffffffffu);
    close(again);
    close(h);
}

} // namespace
