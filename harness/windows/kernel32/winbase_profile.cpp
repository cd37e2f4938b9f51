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

// One line of the file, as read, with what it means.
struct Line {
    enum Kind { OTHER, SECTION, KEY } kind;
    std::string text, name, value;
};

Line parse(const std::string &text) {
    std::string t = trim(text);
    if (!t.empty() && t[0] == '[') {
        size_t close = t.find(']');
        return {Line::SECTION, text, trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1)), ""};
    }
    if (t.empty() || t[0] == ';')
        return {Line::OTHER, text, "", ""};
    size_t eq = t.find('=');
    if (eq == std::string::npos)
        return {Line::KEY, text, t, ""};
    std::string value = trim(t.substr(eq + 1));
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
        value = value.substr(1, value.size() - 2);
    return {Line::KEY, text, trim(t.substr(0, eq)), value};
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

Ini read_ini(const std::string &host) {
    Ini ini;
    // A folder or a named pipe in the ini file's place reads as no file.
    if (!plain_file(host))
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
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        ini.lines.push_back(parse(line));
        at = end + 1;
    }
    return ini;
}

bool write_ini(const std::string &host, const Ini &ini) {
    struct stat st;
    if (read_only_file(host) || (stat(host.c_str(), &st) == 0 && !plain_file(host)))
        return set_last_error(ERROR_ACCESS_DENIED), false;
    make_game_directory();
    FILE *f = fopen(host.c_str(), "wb");
    if (!f)
        return set_last_error(errno == ENOENT ? uint32_t(ERROR_PATH_NOT_FOUND) : error_of_errno(errno)), false;
    for (const Line &l : ini.lines)
        fprintf(f, "%s\r\n", l.text.c_str());
    bool ok = fclose(f) == 0;
    if (!ok)
        set_last_error(ERROR_DISK_FULL);
    return ok;
}

// The host path of the file argument, by the profile functions' rule.
// `use`: LOOK for the Get functions, which only read it.
bool ini_path(const Caller &c, const std::string &file, std::string *host, PathUse use = PathUse::FILE) {
    if (file.find_first_of("\\/") == std::string::npos)
        return map_path(c, "C:\\Windows\\" + file, host, use,
                        "outside the game's directory (an ini file named without a folder is the Windows directory's)");
    return map_path(c, file, host, use);
}

// What a Get function answers before it is cut to the buffer: one string, or
// a list of strings each ended by a NUL.
struct Answer {
    std::string text;
    bool list;
};

Answer lookup(const Caller &c, const char *section, const char *key, const char *fallback, const std::string &file) {
    std::string host;
    Ini ini;
    if (ini_path(c, file, &host, PathUse::LOOK))
        ini = read_ini(host);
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
                if (ini.lines[i].kind == Line::KEY)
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
// size - 1 and its NUL (the result size - 1); a list to whole strings and
// then the last one cut, ended by two NULs (the result size - 2).
template <class Char> DWORD copy_answer(const Answer &a, Char *buffer, DWORD size) {
    if (!buffer || !size)
        return 0;
    std::string text = a.text;
    DWORD n;
    if (!a.list) {
        if (text.size() >= size) {
            text.resize(size - 1);
            set_last_error(ERROR_MORE_DATA);
        }
        n = DWORD(text.size());
        text += '\0';
    } else if (text.size() + 1 <= size) {
        n = DWORD(text.size());
        text += '\0';
        if (n == 0)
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
    return copy_answer(lookup(CALLER("GetPrivateProfileStringA"), section, key, fallback, utf8_of_ansi(file)), buffer,
                       size);
}

DWORD WINAPI GetPrivateProfileSectionNamesA(char *buffer, DWORD size, const char *file) {
    return copy_answer(lookup(CALLER("GetPrivateProfileSectionNamesA"), nullptr, nullptr, nullptr, utf8_of_ansi(file)),
                       buffer, size);
}

// A section's lines "key=value", each ended by a NUL.
Answer section_lines(const Caller &c, const std::string &section, const std::string &file) {
    std::string host;
    Ini ini;
    if (ini_path(c, file, &host, PathUse::LOOK))
        ini = read_ini(host);
    Answer a = {"", true};
    size_t s = ini.section_at(section);
    if (s < ini.lines.size())
        for (size_t i = s + 1; i < ini.section_end(s); ++i)
            if (ini.lines[i].kind == Line::KEY)
                a.text += ini.lines[i].name + "=" + ini.lines[i].value + '\0';
    return a;
}
DWORD WINAPI GetPrivateProfileSectionA(const char *section, char *buffer, DWORD size, const char *file) {
    return copy_answer(section_lines(CALLER("GetPrivateProfileSectionA"), section ? section : "", utf8_of_ansi(file)),
                       buffer, size);
}

// A decimal number with an optional sign after blanks, read as far as it
// goes; the default when the value is empty or missing.
DWORD int_of(const Answer &a, int32_t fallback) {
    if (a.text.empty())
        return DWORD(fallback);
    return DWORD(int32_t(strtol(a.text.c_str(), nullptr, 10)));
}
DWORD WINAPI GetPrivateProfileIntA(const char *section, const char *key, int32_t fallback, const char *file) {
    if (!section || !key)
        return DWORD(fallback);
    return int_of(lookup(CALLER("GetPrivateProfileIntA"), section, key, "", utf8_of_ansi(file)), fallback);
}

// Sets, or with a null value deletes, a key; a null key deletes the whole
// section.  A missing file, section or key is created.
BOOL write_string(const Caller &c, const char *section, const char *key, const char *value, const std::string &file) {
    if (!section) {
        // All three null only flushes the cache, which there is none of.
        return (!key && !value) ? 1 : (set_last_error(ERROR_INVALID_PARAMETER), 0);
    }
    std::string host;
    if (!ini_path(c, file, &host))
        return 0;
    Ini ini = read_ini(host);
    size_t s = ini.section_at(section);
    bool found = s < ini.lines.size();
    if (!key || !value) {
        if (!found)
            return 1;
        if (!key) {
            ini.lines.erase(ini.lines.begin() + s, ini.lines.begin() + ini.section_end(s));
        } else {
            size_t k = ini.key_at(s, key);
            if (k == ini.section_end(s))
                return 1;
            ini.lines.erase(ini.lines.begin() + k);
        }
        return write_ini(host, ini);
    }
    if (!found) {
        if (!ini.lines.empty() && !trim(ini.lines.back().text).empty())
            ini.lines.push_back(parse(""));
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
        ini.lines.insert(ini.lines.begin() + at, parse(std::string(key) + "=" + value));
    }
    return write_ini(host, ini);
}
BOOL WINAPI WritePrivateProfileStringA(const char *section, const char *key, const char *value, const char *file) {
    return write_string(CALLER("WritePrivateProfileStringA"), section, key, value, utf8_of_ansi(file));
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
