// system_exports_gen OUT.cpp LIBRARY.a... [EXTRA.txt]
//
// Writes the table of what Windows' own DLLs export (harness/loader/system_exports.h)
// from mingw-w64's import libraries.  Such a library is an ar archive of COFF
// objects made by dlltool: one object for each export, whose section .idata$6
// holds the hint and the export's name as the DLL spells it, and one object
// whose .idata$7 holds the DLL's name.  An export imported by ordinal only
// has no .idata$6, and code compiled into the library (msvcrt's helpers) has
// neither; both are left out.  EXTRA.txt adds "DLL!Name" lines the
// libraries lack ('#' starts a comment).
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

[[noreturn]] void die(const std::string &message) {
    fprintf(stderr, "system_exports_gen: %s\n", message.c_str());
    exit(1);
}

uint16_t u16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t u32(const uint8_t *p) { return uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24); }

// The raw data of the section named `name` in a COFF object, or false.
bool section(const std::string &object, const char *name, std::string &data) {
    const size_t COFF_HEADER = 20, SECTION_HEADER = 40;
    if (object.size() < COFF_HEADER || u16((const uint8_t *)object.data()) != 0x14c)
        return false;
    const uint8_t *o = (const uint8_t *)object.data();
    size_t count = u16(o + 2), table = COFF_HEADER + u16(o + 16);
    for (size_t i = 0; i < count; i++) {
        size_t at = table + i * SECTION_HEADER;
        if (at + SECTION_HEADER > object.size())
            return false;
        if (strncmp((const char *)o + at, name, 8) != 0)
            continue;
        uint32_t size = u32(o + at + 16), from = u32(o + at + 20);
        if (from > object.size() || size > object.size() - from)
            return false;
        data = object.substr(from, size);
        return true;
    }
    return false;
}

struct Dll {
    std::string name;
    std::set<std::string> exports;
};

Dll read_library(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        die("cannot read " + path);
    std::string ar((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (ar.compare(0, 8, "!<arch>\n") != 0)
        die(path + " is no ar archive");
    Dll dll;
    for (size_t at = 8; at + 60 <= ar.size();) {
        size_t size = strtoul(ar.substr(at + 48, 10).c_str(), nullptr, 10);
        if (ar.compare(at + 58, 2, "`\n") != 0 || size > ar.size() - at - 60)
            die(path + ": damaged member header");
        std::string object = ar.substr(at + 60, size), data;
        at += 60 + size + (size & 1);
        if (section(object, ".idata$6", data)) {
            if (data.size() > 2 && data.find('\0', 2) != std::string::npos)
                dll.exports.insert(data.c_str() + 2);
        } else if (section(object, ".idata$7", data) && !section(object, ".idata$2", data) && data.size() > 4) {
            // The one object naming the DLL (the others' .idata$7 is a 4-byte reference to it).
            std::string name = data.c_str();
            if (!dll.name.empty() && name != dll.name)
                die(path + " names two DLLs: " + dll.name + " and " + name);
            dll.name = name;
        }
    }
    if (dll.name.empty() || dll.exports.empty())
        die(path + " is no import library of a DLL");
    return dll;
}

// Adds the lines of an EXTRA.txt to the DLLs they name.
void read_extra(const std::string &path, std::vector<Dll> &dlls) {
    std::ifstream in(path);
    if (!in)
        die("cannot read " + path);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        size_t bang = line.find('!');
        auto dll = std::find_if(dlls.begin(), dlls.end(), [&](const Dll &d) { return d.name == line.substr(0, bang); });
        if (bang == std::string::npos || dll == dlls.end())
            die(path + ": no DLL of the libraries in " + line);
        dll->exports.insert(line.substr(bang + 1));
    }
}

std::string identifier(const std::string &dll) {
    std::string out = "exports_";
    for (char c : dll)
        out += isalnum((unsigned char)c) ? char(tolower((unsigned char)c)) : '_';
    return out;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 3)
        die("usage: system_exports_gen OUT.cpp LIBRARY.a...");
    std::vector<Dll> dlls;
    for (int i = 2; i < argc; i++) {
        std::string arg = argv[i];
        if (arg.size() > 4 && arg.compare(arg.size() - 4, 4, ".txt") == 0)
            read_extra(arg, dlls);
        else
            dlls.push_back(read_library(arg));
    }
    std::string out = "// Generated at build time from mingw-w64's import libraries by\n"
                      "// harness/loader/gen/system_exports_gen.cpp: do not edit.\n"
                      "#include \"loader/system_exports.h\"\n\nnamespace pe {\n\nnamespace {\n";
    for (const Dll &d : dlls) {
        out += "\nconst char *const " + identifier(d.name) + "[] = {\n";
        for (const std::string &e : d.exports) // sorted by std::set: strcmp order
            if (e.find_first_of("\"\\") == std::string::npos)
                out += "    \"" + e + "\",\n";
        out += "};\n";
    }
    out += "\n} // namespace\n\nconst SystemDll system_dlls[] = {\n";
    for (const Dll &d : dlls)
        out += "    {\"" + d.name + "\", " + identifier(d.name) + ", " + std::to_string(d.exports.size()) + "},\n";
    out += "};\nconst size_t system_dll_count = " + std::to_string(dlls.size()) + ";\n\n} // namespace pe\n";
    // Rewritten only when it changes, so that a rerun rebuilds nothing.
    std::ifstream old(argv[1], std::ios::binary);
    std::string before((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
    if (before == out)
        return 0;
    std::ofstream file(argv[1], std::ios::binary);
    if (!(file << out) || !file.flush())
        die(std::string("cannot write ") + argv[1]);
    return 0;
}
