// Private profile (ini) files, as patches keep their settings: the
// GetPrivateProfile* and WritePrivateProfileString stand-ins on real files in
// the game's directory.  Section and key names ignore letter case; values
// lose the blanks around them and one pair of enclosing quotes; a file named
// without a folder is looked for in the Windows directory, as on Windows.
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include "windows/kernel32/fileapi.h"
#include "windows/paths.h"
#include "windows/standin.h"
#include "windows/teb.h"
#include "codec/text_codec.h"

namespace pe {

namespace {

typedef int32_t BOOL;
typedef uint32_t DWORD;

enum : DWORD { ERROR_MORE_DATA = 234 };

std::string trim(const std::string &s) {
    size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// One line of the file, as read (its bytes are written back as they were),
// with what it means.  A line without '=' is no key: lookups and the list
// of keys pass it by, and only GetPrivateProfileSection shows it.
struct Line {
    enum Kind { OTHER, SECTION, KEY, TEXT } kind;
    std::string text, name, value;
};

Line parse(const std::string &raw) {
    // The meaning ends at a NUL byte; the bytes are kept.
    std::string t = trim(raw.substr(0, raw.find('\0')));
    if (!t.empty() && t[0] == '[') {
        size_t close = t.find(']');
        return {Line::SECTION, raw, trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1)), ""};
    }
    if (t.empty() || t[0] == ';')
        return {Line::OTHER, raw, "", ""};
    size_t eq = t.find('=');
    if (eq == std::string::npos)
        return {Line::TEXT, raw, t, ""};
    std::string value = trim(t.substr(eq + 1));
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
        value = value.substr(1, value.size() - 2);
    return {Line::KEY, raw, trim(t.substr(0, eq)), value};
}

struct Ini {
    std::vector<Line> lines;
    bool existed = false;

    // The index of the first header of `section`, or lines.size().
    size_t section_at(const std::string &section) const {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].kind == Line::SECTION && strcasecmp(lines[i].name.c_str(), section.c_str()) == 0)
                return i;
        return lines.size();
    }
    // The end of the section whose header is at `at`: the next header.
    size_t section_end(size_t at) const {
        size_t i = at + 1;
        while (i < lines.size() && lines[i].kind != Line::SECTION)
            ++i;
        return i;
    }
    size_t key_at(size_t section, const std::string &key) const {
        size_t end = section_end(section);
        for (size_t i = section + 1; i < end; ++i)
            if (lines[i].kind == Line::KEY && strcasecmp(lines[i].name.c_str(), key.c_str()) == 0)
                return i;
        return end;
    }
};

// How the profile functions open the file: reading shares reading and
// writing; writing asks for both and shares both.
const uint32_t SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE;

// Lines end with CR LF, LF or CR alone.
Ini read_ini(const std::string &host) {
    Ini ini;
    // A folder or a named pipe in the ini file's place reads as no file.
    if (!plain_file(host) || !sharing_allows(host, true, false, SHARE_ALL))
        return ini;
    FILE *f = fopen(host.c_str(), "rb");
    if (!f)
        return ini;
    ini.existed = true;
    std::string text;
    char chunk[4096];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, f)) > 0;)
        text.append(chunk, n);
    fclose(f);
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos)
            end = text.size();
        ini.lines.push_back(parse(text.substr(at, end - at)));
        at = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return ini;
}

bool write_ini(const std::string &host, const Ini &ini) {
    struct stat st;
    if (read_only_file(host) || (stat(host.c_str(), &st) == 0 && !plain_file(host)))
        return set_last_error(ERROR_ACCESS_DENIED), false;
    if (!sharing_allows(host, true, true, SHARE_ALL))
        return false;
    make_game_directory();
    FILE *f = fopen(host.c_str(), "wb");
    if (!f)
        return set_last_error(errno == ENOENT ? uint32_t(ERROR_PATH_NOT_FOUND) : error_of_errno(errno)), false;
    for (const Line &l : ini.lines) {
        fwrite(l.text.data(), 1, l.text.size(), f);
        fwrite("\r\n", 1, 2, f);
    }
    bool ok = fclose(f) == 0;
    if (!ok)
        set_last_error(ERROR_DISK_FULL);
    return ok;
}

// The host path of the file argument, by the profile functions' rule: a
// null name is win.ini, a name without a folder the Windows directory's.
// `use`: LOOK for the Get functions, which only read it.
bool ini_path(const Caller &c, const char *name, std::string *host, PathUse use = PathUse::FILE) {
    std::string file = name ? utf8_of_ansi(name) : "win.ini";
    if (file.find_first_of("\\/") == std::string::npos)
        return map_path(c, "C:\\Windows\\" + file, host, use,
                        "outside the game's directory (an ini file named without a folder is the Windows directory's)");
    return map_path(c, file, host, use);
}

Ini load(const Caller &c, const char *file) {
    std::string host;
    return ini_path(c, file, &host, PathUse::LOOK) ? read_ini(host) : Ini();
}

// What a Get function answers before it is cut to the buffer: one string, or
// a list of strings each ended by a NUL.
struct Answer {
    std::string text;
    bool list;
};

Answer lookup(const Ini &ini, const char *section, const char *key, const char *fallback) {
    Answer a = {"", !section || !key};
    if (!section) {
        for (const Line &l : ini.lines)
            if (l.kind == Line::SECTION)
                a.text += l.name + '\0';
        set_last_error(ini.existed ? 0u : uint32_t(ERROR_FILE_NOT_FOUND));
        return a;
    }
    size_t s = ini.section_at(section);
    if (!key) {
        if (s < ini.lines.size())
            for (size_t i = s + 1; i < ini.section_end(s); ++i)
                if (ini.lines[i].kind == Line::KEY && !ini.lines[i].name.empty())
                    a.text += ini.lines[i].name + '\0';
        set_last_error(s < ini.lines.size() ? 0u : uint32_t(ERROR_FILE_NOT_FOUND));
        return a;
    }
    size_t k = s < ini.lines.size() ? ini.key_at(s, key) : s;
    if (s < ini.lines.size() && k < ini.section_end(s)) {
        a.text = ini.lines[k].value;
        set_last_error(0);
    } else {
        // The default loses its trailing blanks.
        a.text = fallback ? fallback : "";
        while (!a.text.empty() && a.text.back() == ' ')
            a.text.pop_back();
        set_last_error(ERROR_FILE_NOT_FOUND);
    }
    return a;
}

// Cuts the answer to a buffer of `size` characters: a single string to
// size - 1 and its NUL (the result size - 1); a list, which needs room for
// its last NUL and one more, to whole strings and then the last one cut,
// ended by two NULs (the result size - 2).  An empty list is one NUL.
template <class Char> DWORD copy_answer(const Answer &a, Char *buffer, DWORD size) {
    if (!buffer || !size)
        return set_last_error(ERROR_INVALID_PARAMETER), 0;
    std::string text = a.text;
    DWORD n;
    if (!a.list) {
        if (text.size() >= size) {
            text.resize(size - 1);
            set_last_error(ERROR_MORE_DATA);
        }
        n = DWORD(text.size());
        text += '\0';
    } else if (text.size() + 2 <= size || text.empty()) {
        n = DWORD(text.size());
        text += '\0';
    } else {
        if (size < 2) {
            buffer[0] = 0;
            return 0;
        }
        text.resize(size - 2);
        text += std::string("\0\0", 2);
        n = size - 2;
        set_last_error(ERROR_MORE_DATA);
    }
    for (size_t i = 0; i < text.size() && i < size; ++i)
        buffer[i] = Char((unsigned char)text[i]);
    return n;
}

DWORD WINAPI GetPrivateProfileStringA(const char *section, const char *key, const char *fallback, char *buffer,
                                      DWORD size, const char *file) {
    if (!buffer || !size)
        return set_last_error(ERROR_INVALID_PARAMETER), 0;
    return copy_answer(lookup(load(CALLER("GetPrivateProfileStringA"), file), section, key, fallback), buffer, size);
}

DWORD WINAPI GetPrivateProfileSectionNamesA(char *buffer, DWORD size, const char *file) {
    if (!buffer || !size)
        return set_last_error(ERROR_INVALID_PARAMETER), 0;
    return copy_answer(lookup(load(CALLER("GetPrivateProfileSectionNamesA"), file), nullptr, nullptr, nullptr), buffer,
                       size);
}

// A section's lines: "key=value" for each key, a line without '=' as it
// stands, each ended by a NUL.
DWORD WINAPI GetPrivateProfileSectionA(const char *section, char *buffer, DWORD size, const char *file) {
    if (!section || !buffer || !size)
        return set_last_error(ERROR_INVALID_PARAMETER), 0;
    Ini ini = load(CALLER("GetPrivateProfileSectionA"), file);
    Answer a = {"", true};
    size_t s = ini.section_at(section);
    if (s < ini.lines.size())
        for (size_t i = s + 1; i < ini.section_end(s); ++i) {
            const Line &l = ini.lines[i];
            if (l.kind == Line::KEY)
                a.text += l.name + "=" + l.value + '\0';
            else if (l.kind == Line::TEXT)
                a.text += l.name + '\0';
        }
    set_last_error(s < ini.lines.size() ? 0u : uint32_t(ERROR_FILE_NOT_FOUND));
    return copy_answer(a, buffer, size);
}

// A decimal number with an optional sign, read as far as it goes in 32
// bits that wrap, as Windows reads it ("4294967297" is 1); the default when
// the value is empty or missing.
DWORD int_of(const Answer &a, int32_t fallback) {
    if (a.text.empty())
        return DWORD(fallback);
    const char *p = a.text.c_str();
    bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    DWORD v = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        v = v * 10 + DWORD(*p - '0');
    return negative ? 0 - v : v;
}
DWORD WINAPI GetPrivateProfileIntA(const char *section, const char *key, int32_t fallback, const char *file) {
    return int_of(lookup(load(CALLER("GetPrivateProfileIntA"), file), section, key, ""), fallback);
}

// Sets, or with a null value deletes, a key; a null key deletes the whole
// section.  A missing file, section or key is created; deleting from a
// missing file leaves it there, empty.
BOOL write_string(const Caller &c, const char *section, const char *key, const char *value, const char *file) {
    if (!section) {
        // All three null only flushes the cache, which there is none of.
        return (!key && !value) ? 1 : (set_last_error(ERROR_FILE_NOT_FOUND), 0);
    }
    // "" names the Windows directory itself, which is no file.
    if (file && !*file)
        return set_last_error(ERROR_ACCESS_DENIED), 0;
    std::string host;
    if (!ini_path(c, file, &host))
        return 0;
    Ini ini = read_ini(host);
    size_t s = ini.section_at(section);
    bool found = s < ini.lines.size();
    if (!key || !value) {
        if (!found)
            return ini.existed || plain_file(host) ? 1 : write_ini(host, ini);
        if (!key) {
            ini.lines.erase(ini.lines.begin() + long(s), ini.lines.begin() + long(ini.section_end(s)));
        } else {
            size_t k = ini.key_at(s, key);
            if (k == ini.section_end(s))
                return 1;
            ini.lines.erase(ini.lines.begin() + long(k));
        }
        return write_ini(host, ini);
    }
    if (!found) {
        // At the end, right after the last line: Windows adds no blank line.
        ini.lines.push_back(parse(std::string("[") + section + "]"));
        ini.lines.push_back(parse(std::string(key) + "=" + value));
        return write_ini(host, ini);
    }
    size_t k = ini.key_at(s, key);
    if (k < ini.section_end(s)) {
        ini.lines[k] = parse(ini.lines[k].name + "=" + value);
    } else {
        // After the section's last line that is not blank.
        size_t at = ini.section_end(s);
        while (at > s + 1 && trim(ini.lines[at - 1].text).empty())
            --at;
        ini.lines.insert(ini.lines.begin() + long(at), parse(std::string(key) + "=" + value));
    }
    return write_ini(host, ini);
}
BOOL WINAPI WritePrivateProfileStringA(const char *section, const char *key, const char *value, const char *file) {
    return write_string(CALLER("WritePrivateProfileStringA"), section, key, value, file);
}

} // namespace

#define E(name) \
    { #name, (const void *)&name }

std::vector<Export> profile_exports() {
    return {
        E(GetPrivateProfileStringA),       E(GetPrivateProfileIntA),      E(GetPrivateProfileSectionA),
        E(GetPrivateProfileSectionNamesA), E(WritePrivateProfileStringA),
    };
}

} // namespace pe
