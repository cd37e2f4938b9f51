// The one text codec: UTF-8, UTF-16 and code page 1252 (text.cpp), for the
// stand-ins' conversions and for qdsim's pictures of the game's texts.
//
// Invalid input follows Windows' rules: an invalid UTF-8 sequence (a stray
// continuation byte, a truncated or overlong sequence, an encoded surrogate,
// a code point above U+10FFFF) becomes one U+FFFD for each maximal subpart,
// and a lone UTF-16 surrogate becomes U+FFFD.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <string>

namespace pe {

typedef uint16_t WCHAR;

enum : uint32_t { REPLACEMENT_CHARACTER = 0xfffd, NOT_IN_CODE_PAGE = 0xffffffff };

// One UTF-8 sequence at s (n > 0 bytes left): its code point and length, or
// valid false with the length of the maximal subpart to replace (at least 1).
struct Utf8Char {
    uint32_t code;
    int length;
    bool valid;
};
Utf8Char decode_utf8(const uint8_t *s, size_t n);
// One UTF-16 character at s (n > 0 units left): a surrogate pair is one
// character of length 2; a lone surrogate is invalid, of length 1.
struct Utf16Char {
    uint32_t code;
    int length;
    bool valid;
};
Utf16Char decode_utf16(const WCHAR *s, size_t n);
void append_utf8(std::string &out, uint32_t code);
void append_utf16(std::u16string &out, uint32_t code);

// Code page 1252, the game's and the stand-ins' ANSI code page.  The five
// bytes it leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) answer
// NOT_IN_CODE_PAGE here; MultiByteToWideChar passes them on as U+0081 and so
// on, as Windows' table does.
uint32_t unicode_of_cp1252(uint8_t byte);
// The byte of a code point, or -1 when code page 1252 has none.
int cp1252_of_unicode(uint32_t code);
// The ANSI byte of a code point: code page 1252's, the five unassigned
// bytes as themselves (U+0081 and so on), else -1.
int ansi_byte_of(uint32_t code);

// Whole strings between DLL code's encodings and the host's UTF-8.  What a
// target cannot hold becomes '?' in ANSI and U+FFFD in UTF-8 and UTF-16.
std::string utf8_of_ansi(const char *s);
std::string utf8_of_wide(const WCHAR *s);
std::string ansi_of_utf8(const std::string &s);
std::u16string wide_of_utf8(const std::string &s);

} // namespace pe
