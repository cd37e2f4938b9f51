// KERNEL32.dll's environment and temporary files (processenv.h,
// fileapi.h's GetTempPath and GetTempFileName).  The game's environment is
// not the host's: it is a player's on 64-bit Windows 7, whose user folders
// (USERPROFILE, APPDATA, LOCALAPPDATA, TEMP, ProgramData) lie in the folder
// "qdsim-user" of the game's directory, since every path outside it is
// refused; so what a patch keeps there is kept for real, beside the game.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include "codec/text_codec.h"
#include "loader/modules.h"
#include "windows/kernel32/processenv.h"
#include "windows/notices.h"
#include "windows/paths.h"
#include "windows/standin.h"
#include "windows/teb.h"

namespace pe {

namespace {

typedef int32_t BOOL;
typedef uint32_t DWORD;

char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }

// The user's folders, named by their variables, made when the environment is.
const char *const USER_FOLDERS[] = {"USERPROFILE", "APPDATA", "LOCALAPPDATA", "TEMP", "ProgramData"};

void make_user_folders(const Environment &env) {
    for (const char *name : USER_FOLDERS) {
        std::string host;
        if (!map_path(Caller{"GetEnvironmentVariable", 0}, env.at(name), &host))
            continue;
        make_game_directory();
        for (size_t at = 1; at <= host.size(); ++at)
            if (at == host.size() || host[at] == '/')
                mkdir(host.substr(0, at).c_str(), 0777);
    }
}

Environment initial_environment() {
    std::string game = current_directory();
    if (game.back() == '\\')
        game.pop_back();
    std::string drive = game.substr(0, 2), user = game + "\\qdsim-user";
    Environment env = {
        {"ALLUSERSPROFILE", user + "\\ProgramData"},
        {"APPDATA", user + "\\AppData\\Roaming"},
        {"CommonProgramFiles", "C:\\Program Files (x86)\\Common Files"},
        {"COMPUTERNAME", "QDSIM"},
        {"ComSpec", "C:\\Windows\\system32\\cmd.exe"},
        {"HOMEDRIVE", drive},
        {"HOMEPATH", user.substr(2)},
        {"LOCALAPPDATA", user + "\\AppData\\Local"},
        {"NUMBER_OF_PROCESSORS", "2"},
        {"OS", "Windows_NT"},
        {"Path", "C:\\Windows\\system32;C:\\Windows;C:\\Windows\\System32\\Wbem"},
        {"PATHEXT", ".COM;.EXE;.BAT;.CMD;.VBS;.VBE;.JS;.JSE;.WSF;.WSH;.MSC"},
        {"PROCESSOR_ARCHITECTURE", "x86"},
        {"PROCESSOR_ARCHITEW6432", "AMD64"},
        {"ProgramData", user + "\\ProgramData"},
        {"ProgramFiles", "C:\\Program Files (x86)"},
        {"PUBLIC", "C:\\Users\\Public"},
        {"SystemDrive", "C:"},
        {"SystemRoot", "C:\\Windows"},
        {"TEMP", user + "\\AppData\\Local\\Temp"},
        {"TMP", user + "\\AppData\\Local\\Temp"},
        {"USERNAME", "Player"},
        {"USERPROFILE", user},
        {"windir", "C:\\Windows"},
    };
    make_user_folders(env);
    return env;
}

// ---- variables

template <class Char> size_t length(const Char *s) {
    size_t n = 0;
    while (s[n])
        ++n;
    return n;
}
std::string utf8_of(const char *s) { return utf8_of_ansi(s); }
std::string utf8_of(const WCHAR *s) { return utf8_of_wide(s); }
std::string text_of(const std::string &utf8, char) { return ansi_of_utf8(utf8); }
std::u16string text_of(const std::string &utf8, WCHAR) { return wide_of_utf8(utf8); }

// Copies `text` when it fits with its NUL and answers its length; else the
// size it needs, NUL included, as the Get...Variable and GetTempPath calls do.
template <class Char, class Text> DWORD answer(const Text &text, Char *buffer, DWORD size) {
    if (text.size() + 1 > size)
        return DWORD(text.size() + 1);
    memcpy(buffer, text.data(), text.size() * sizeof(Char));
    buffer[text.size()] = 0;
    return DWORD(text.size());
}

template <class Char> DWORD get_variable(const Char *name, Char *buffer, DWORD size) {
    auto it = environment().find(utf8_of(name));
    if (it == environment().end())
        return set_last_error(ERROR_ENVVAR_NOT_FOUND), 0;
    set_last_error(0);
    return answer(text_of(it->second, Char()), buffer, size);
}
DWORD WINAPI GetEnvironmentVariableA(const char *name, char *buffer, DWORD size) {
    return get_variable(name, buffer, size);
}
DWORD WINAPI GetEnvironmentVariableW(const WCHAR *name, WCHAR *buffer, DWORD size) {
    return get_variable(name, buffer, size);
}

template <class Char> BOOL set_variable(const Char *name, const Char *value) {
    std::string n = utf8_of(name);
    if (n.empty() || n.find('=') != std::string::npos)
        return set_last_error(ERROR_INVALID_PARAMETER), 0;
    if (!value) { // deleting a variable that is not there succeeds too
        environment().erase(n);
        return 1;
    }
    environment()[n] = utf8_of(value);
    return 1;
}
BOOL WINAPI SetEnvironmentVariableA(const char *name, const char *value) { return set_variable(name, value); }
BOOL WINAPI SetEnvironmentVariableW(const WCHAR *name, const WCHAR *value) { return set_variable(name, value); }

// %NAME% of a defined variable becomes its value; anything else stays as
// written.  The answer is the size the whole expansion needs, NUL included,
// whether or not it fit.
template <class Char> DWORD expand(const Char *source, Char *buffer, DWORD size) {
    std::string in = utf8_of(source), out;
    for (size_t at = 0; at < in.size();) {
        size_t end = in[at] == '%' ? in.find('%', at + 1) : std::string::npos;
        if (end == std::string::npos) {
            out += in[at++];
            continue;
        }
        auto it = environment().find(in.substr(at + 1, end - at - 1));
        if (end == at + 1 || it == environment().end()) {
            // Not a variable: the first '%' stays, the second may open one.
            out += in.substr(at, end - at);
            at = end;
            continue;
        }
        out += it->second;
        at = end + 1;
    }
    auto text = text_of(out, Char());
    if (text.size() + 1 <= size) {
        memcpy(buffer, text.data(), text.size() * sizeof(Char));
        buffer[text.size()] = 0;
    }
    return DWORD(text.size() + 1);
}
DWORD WINAPI ExpandEnvironmentStringsA(const char *source, char *buffer, DWORD size) {
    return expand(source, buffer, size);
}
DWORD WINAPI ExpandEnvironmentStringsW(const WCHAR *source, WCHAR *buffer, DWORD size) {
    return expand(source, buffer, size);
}

// ---- temporary files

// TMP, else TEMP, else USERPROFILE, else the Windows directory, with a
// trailing backslash.
std::string temp_path() {
    for (const char *name : {"TMP", "TEMP", "USERPROFILE"}) {
        auto it = environment().find(name);
        if (it != environment().end())
            return full_path(it->second + "\\");
    }
    return "C:\\Windows\\";
}
DWORD WINAPI GetTempPathA(DWORD size, char *buffer) { return answer(ansi_of_utf8(temp_path()), buffer, size); }
DWORD WINAPI GetTempPathW(DWORD size, WCHAR *buffer) { return answer(wide_of_utf8(temp_path()), buffer, size); }

unsigned next_temp_number = 1;

// PATH\PREuuuu.TMP, at most three letters of the prefix and the number in
// hexadecimal.  With unique 0 the file is made, empty, under the first free
// number (counted from 1 here, from the clock on Windows); otherwise the
// name is only composed.  Answers the number, or 0 with the last error.
template <class Char>
unsigned temp_file_name(const Caller &c, const Char *path, const Char *prefix, unsigned unique, Char *out) {
    std::string dir = utf8_of(path), pre = utf8_of(prefix).substr(0, 3);
    if (!dir.empty() && dir.back() != '\\' && dir.back() != '/')
        dir += "\\";
    unsigned number = unique & 0xffff;
    std::string name;
    for (unsigned tries = 0;; ++tries) {
        if (!unique)
            number = next_temp_number++ & 0xffff;
        char hex[8];
        snprintf(hex, sizeof hex, "%X", number);
        name = dir + pre + hex + ".TMP";
        if (unique)
            break;
        std::string host;
        if (!map_path(c, name, &host))
            return 0;
        make_game_directory();
        int fd = open(host.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0666);
        if (fd >= 0) {
            close(fd);
            break;
        }
        // A folder that is not there is ERROR_DIRECTORY, as Windows answers.
        if (errno != EEXIST || tries == 0xffff)
            return set_last_error(errno == EEXIST   ? ERROR_FILE_EXISTS
                                  : errno == ENOENT ? ERROR_DIRECTORY
                                                    : error_of_errno(errno)),
                   0;
    }
    auto text = text_of(name, Char());
    if (text.size() >= 260)
        return set_last_error(ERROR_BUFFER_OVERFLOW), 0;
    memcpy(out, text.data(), text.size() * sizeof(Char));
    out[text.size()] = 0;
    return number;
}
unsigned WINAPI GetTempFileNameA(const char *path, const char *prefix, unsigned unique, char *out) {
    return temp_file_name(CALLER("GetTempFileNameA"), path, prefix, unique, out);
}
unsigned WINAPI GetTempFileNameW(const WCHAR *path, const WCHAR *prefix, unsigned unique, WCHAR *out) {
    return temp_file_name(CALLER("GetTempFileNameW"), path, prefix, unique, out);
}

} // namespace

bool EnvironmentOrder::operator()(const std::string &a, const std::string &b) const {
    for (size_t i = 0;; ++i) {
        if (i == a.size() || i == b.size())
            return a.size() < b.size();
        char x = upper(a[i]), y = upper(b[i]);
        if (x != y)
            return (unsigned char)x < (unsigned char)y;
    }
}

Environment &environment() {
    static Environment env = initial_environment();
    return env;
}

#define E(name) \
    { #name, (const void *)&name }

std::vector<Export> environment_exports() {
    return {E(GetEnvironmentVariableA),
            E(GetEnvironmentVariableW),
            E(SetEnvironmentVariableA),
            E(SetEnvironmentVariableW),
            E(ExpandEnvironmentStringsA),
            E(ExpandEnvironmentStringsW),
            E(GetTempPathA),
            E(GetTempPathW),
            E(GetTempFileNameA),
            E(GetTempFileNameW)};
}

} // namespace pe
