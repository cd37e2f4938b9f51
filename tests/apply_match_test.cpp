// The hex pattern matcher.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <string.h>
#include <unistd.h>
#include <vector>
#include "apply/apply.h"

using namespace tarvel;

namespace {

int match(std::vector<uint8_t> memory, const char *pattern) {
    return hex_pattern_matches(memory.data(), (uint32_t)memory.size(), pattern);
}

TEST(HexDigit, ValuesOfBothCasesAndNothingElse) {
    EXPECT_EQ(hex_digit_value('0'), 0);
    EXPECT_EQ(hex_digit_value('9'), 9);
    EXPECT_EQ(hex_digit_value('a'), 10);
    EXPECT_EQ(hex_digit_value('f'), 15);
    EXPECT_EQ(hex_digit_value('A'), 10);
    EXPECT_EQ(hex_digit_value('F'), 15);
    int digits = 0;
    for (int c = 0; c < 256; c++)
        digits += hex_digit_value(c) >= 0;
    EXPECT_EQ(digits, 22); // nothing around the ranges slips in: '/', ':', '@', 'G', '`', 'g', high bytes
    for (int c : {int('/'), int(':'), int('@'), int('G'), int('`'), int('g'), int('?'), int(' '), 0, 0xB0, 0xE1})
        EXPECT_EQ(hex_digit_value(c), -1) << c;
}

// Spellings of e8 56 d0 ff ff that must read as exactly those five bytes.
TEST(HexMatch, SeparatorsAndCaseDoNotChangeTheBytes) {
    const char *spellings[] = {
        "e8 56 d0 ff ff",
        "E8 56 D0 FF FF",
        "e856d0ffff",
        "e8,56,d0,ff,ff",
        "e8;56;d0;ff;ff",
        "e8-56-d0-ff-ff",
        "e 8 5 6 d 0 f f f f",
        "  e8\t56\nD0 fF Ff  ",
        "xe8 zz56 G d0 ~ff ffq",
        "\xff"
        "e8\x80"
        "56\xc3\xa9"
        "d0ff ff",
    };
    for (const char *p : spellings) {
        EXPECT_EQ(match({0xE8, 0x56, 0xD0, 0xFF, 0xFF}, p), 1) << p;
        EXPECT_EQ(match({0xE8, 0x56, 0xD0, 0xFF, 0xFE}, p), 0) << p;
        EXPECT_EQ(match({0xE8, 0x65, 0xD0, 0xFF, 0xFF}, p), 0) << p;
    }
}

TEST(HexMatch, AQuestionMarkInAPairMatchesAnyByte) {
    for (const char *p : {"e8 ?? d0 ff ff", "e8 ?6 d0 ff ff", "e8 5? d0 ff ff"}) {
        for (int b = 0; b < 256; b++)
            EXPECT_EQ(match({0xE8, (uint8_t)b, 0xD0, 0xFF, 0xFF}, p), 1) << p << " " << b;
        EXPECT_EQ(match({0xE9, 0x56, 0xD0, 0xFF, 0xFF}, p), 0) << p;
    }
}

TEST(HexMatch, ALoneQuestionMarkPairsWithTheNextCharacter) {
    // "cc ? eb fd" reads as CC, any (the ? with the e), BF; the d is beyond three bytes.
    EXPECT_EQ(match({0xCC, 0x00, 0xBF}, "cc ? eb fd"), 1);
    EXPECT_EQ(match({0xCC, 0xEB, 0xBF}, "cc ? eb fd"), 1);
    EXPECT_EQ(match({0xCC, 0xEB, 0xFD}, "cc ? eb fd"), 0);
}

TEST(HexMatch, NoHexPrefix) {
    EXPECT_EQ(match({0x0C}, "0xcc"), 1);
    EXPECT_EQ(match({0xCC}, "0xcc"), 0);
}

TEST(HexMatch, TextShorterOrLongerThanTheLength) {
    std::vector<uint8_t> site = {0xE8, 0x56, 0xD0, 0xFF, 0xFF, 0x90};
    EXPECT_EQ(hex_pattern_matches(site.data(), 5, "e8 56"), 0);
    EXPECT_EQ(hex_pattern_matches(site.data(), 1, ""), 0);
    EXPECT_EQ(hex_pattern_matches(site.data(), 5, "e8 56 d0 ff ff 12"), 1);
    // Half a byte at the end: the byte counts as matched, one more byte fails.
    for (uint8_t last : {0xFF, 0x00, 0x0F}) {
        site[4] = last;
        EXPECT_EQ(hex_pattern_matches(site.data(), 5, "e8 56 d0 ff f"), 1) << int(last);
        EXPECT_EQ(hex_pattern_matches(site.data(), 6, "e8 56 d0 ff f"), 0) << int(last);
    }
}

TEST(HexMatch, ZeroLengthMatchesWithoutReadingAnything) {
    uint8_t byte = 0;
    EXPECT_EQ(hex_pattern_matches(&byte, 0, ""), 1);
    EXPECT_EQ(hex_pattern_matches(&byte, 0, "zz"), 1);
    EXPECT_EQ(hex_pattern_matches(nullptr, 0, nullptr), 1);
}

// Memory is read only at the bytes actually compared, and the text never
// past its end: both are placed right before an inaccessible page.
TEST(HexMatch, ReadsNothingBeyondWhatItCompares) {
    long page = sysconf(_SC_PAGESIZE);
    uint8_t *map = (uint8_t *)mmap(nullptr, 4 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    ASSERT_EQ(mprotect(map + page, page, PROT_NONE), 0);
    ASSERT_EQ(mprotect(map + 3 * page, page, PROT_NONE), 0);

    uint8_t *last = map + page - 1;
    *last = 0xE8;
    EXPECT_EQ(hex_pattern_matches(last, 3, "e8 ?? 5?"), 1);       // wildcards past the edge
    EXPECT_EQ(hex_pattern_matches(last, 2, "e8 5"), 1);           // half a byte past the edge
    EXPECT_EQ(hex_pattern_matches(last, 5, "e9 56 d0 ff ff"), 0); // stops at the first difference

    const uint8_t site[3] = {0xE8, 0x50, 0x00};
    for (const char *text : {"e8 5", "e8", ""}) {
        char *copy = (char *)map + 3 * page - strlen(text) - 1;
        strcpy(copy, text);
        EXPECT_EQ(hex_pattern_matches(site, 3, copy), 0) << text; // the end is found again, never passed
    }
    munmap(map, 4 * page);
}

} // namespace
