// run_fixture: runs the stand-in fixtures and judges which stand-ins have
// evidence.
//
//   run_fixture FIXTURE.dll
//       Loads the fixture in a fresh game folder (seeded with the files of
//       seed_files below), calls its fixture_run and prints every failed
//       check.  Exit status 1 when a check failed or none ran.
//   run_fixture --coverage FIXTURE.dll...
//       Every stand-in qdsim provides must be imported by one of the
//       fixtures; exit status 1 naming those that are not.
//   run_fixture --measured LIST PATCH.dll...
//       LIST (one DLL!Name a line, # comments) must be exactly the imports
//       of the patch builds, and every name in it must be provided but
//       those marked "DLL!Name not-provided", which must not be (a call of
//       one ends a script with status 6, naming it).
//   run_fixture --imports PATCH.dll...
//       Prints the imports of the DLLs, sorted: LIST's lines, when a build
//       changes what it imports.
#include <dirent.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>
#include "loader/loader.h"
#include "windows/host.h"
#include "loader/pe_format.h"
#include "sim/sim.h"

namespace {

// ---- the host a fixture reports to

int checks, failures;
// game_dir is the real folder that stands for C:\Game, set by run(). notice holds the latest
// notice only, as on_notice formats it.
std::string game_dir, notice;

void failed(const char *file, int line, const char *what, const std::string &detail) {
    ++failures;
    const char *base = strrchr(file, '/');
    fprintf(stderr, "%s:%d: check failed: %s%s\n", base ? base + 1 : file, line, what, detail.c_str());
}

// The check functions use cdecl because the fixture DLL calls them through pointers with that
// convention. The result is handed back so that the caller can branch on it.
int __attribute__((cdecl)) check(int ok, const char *file, int line, const char *what) {
    ++checks;
    if (!ok)
        failed(file, line, what, "");
    return ok;
}

// Values are compared after widening to 64 bits, so -12 and 4294967284 differ here although their
// 32-bit patterns are the same.
int __attribute__((cdecl))
check_int(long long actual, long long expected, const char *file, int line, const char *what) {
    ++checks;
    if (actual == expected)
        return 1;
    failed(file, line, what, " (got " + std::to_string(actual) + ", want " + std::to_string(expected) + ")");
    return 0;
}

// The quotes keep an empty string apart from a null pointer in the message.
std::string shown(const char *s) { return s ? "\"" + std::string(s) + "\"" : "NULL"; }

int __attribute__((cdecl))
check_str(const char *actual, const char *expected, const char *file, int line, const char *what) {
    ++checks;
    // With a null on either side the pointers themselves are compared: two nulls match, a null and
    // a string do not.
    if (actual && expected ? strcmp(actual, expected) == 0 : actual == expected)
        return 1;
    failed(file, line, what, " (got " + shown(actual) + ", want " + shown(expected) + ")");
    return 0;
}

int __attribute__((cdecl)) host_file(const char *name, char *buffer, int size) {
    FILE *f = fopen((game_dir + "/" + name).c_str(), "rb");
    if (!f)
        return -1;
    int n = int(fread(buffer, 1, size_t(size), f));
    fclose(f);
    return n;
}

// The pointer holds until the next notice replaces the string; a fixture that needs the text
// longer must copy it.
const char *__attribute__((cdecl)) last_notice() { return notice.c_str(); }

// The fixture receives a pointer to this table and calls through it, so the order and types of the
// members are a binary contract with the DLLs.
struct FixtureHost {
    decltype(&check) check_;
    decltype(&check_int) check_int_;
    decltype(&check_str) check_str_;
    decltype(&host_file) host_file_;
    decltype(&last_notice) last_notice_;
} const host = {check, check_int, check_str, host_file, last_notice};

const char *kind_name(pe::Notice::Kind kind) {
    switch (kind) {
    case pe::Notice::DEBUG_STRING: return "debug";
    case pe::Notice::MESSAGE_BOX: return "box";
    case pe::Notice::PATH_REFUSED: return "refused";
    case pe::Notice::UNPROVIDED_CALL: return "unprovided";
    case pe::Notice::WAITS_FOREVER: return "forever";
    case pe::Notice::BAD_FREE: return "bad free";
    case pe::Notice::ABORTED: return "aborted";
    }
    return "?";
}

// Joins kind, caption, text and answer with '|'. A message box with caption "Hi", text "Go?" and
// answer 6 becomes "box|Hi|Go?|6".
void on_notice(const pe::Notice &n) {
    notice = std::string(kind_name(n.kind)) + "|" + n.caption + "|" + n.text + "|" + std::to_string(n.answer);
    // These two are also printed and flushed at once, so the caller's name is out even if the run
    // gets no further.
    if (n.kind == pe::Notice::UNPROVIDED_CALL || n.kind == pe::Notice::WAITS_FOREVER) {
        fprintf(stderr, "%s called %s: %s\n", n.caller.c_str(), n.function.c_str(), kind_name(n.kind));
        fflush(stderr);
    }
}

// Files the fixtures read, written here by the host so that reading is
// checked against bytes no stand-in wrote.
const struct {
    // The bytes are written as they stand, mixed line ends included. Fixtures compare against them
    // exactly, so a change here also changes what those checks expect. A name with a folder needs
    // that folder made in run() first.
    const char *name, *bytes;
} seed_files[] = {
    {"lines.txt", "first line\r\nsecond\n\nlast without end"},
    {"settings.ini", "; a comment\r\n[Sound]\r\nVolume = 7\r\nMuted=no\r\n\r\n[Player]\r\nTitle=\"Captain Nemo\"\r\n"
                     "Score=-12\r\nEmpty=\r\n[Numbers]\r\nHex=0x1F\r\nText=12abc\r\n"},
    {"data/one.dat", "1"},
    {"data/two.dat", "22"},
};

// A path that opens as a directory is emptied before rmdir, which refuses a full one; anything
// else is unlinked. Skipping "." and ".." keeps the recursion from looping or climbing to the
// parent.
void remove_tree(const std::string &path) {
    if (DIR *d = opendir(path.c_str())) {
        while (dirent *e = readdir(d))
            if (strcmp(e->d_name, ".") && strcmp(e->d_name, ".."))
                remove_tree(path + "/" + e->d_name);
        closedir(d);
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

// Returns 0 when the checks pass, 1 when one failed or none ran, and 2 when the fixture could not
// be set up or started.
int run(const char *dll) {
    // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the
    // X's.
    char dir[] = "/tmp/fixture.XXXXXX";
    if (!mkdtemp(dir))
        return perror("mkdtemp"), 2;
    game_dir = dir;
    mkdir((game_dir + "/data").c_str(), 0755);
    for (const auto &f : seed_files) {
        FILE *out = fopen((game_dir + "/" + f.name).c_str(), "wb");
        if (!out)
            return perror(f.name), 2;
        fputs(f.bytes, out);
        fclose(out);
    }
    // The image, executable name, game folder and notice hook are set up before the load, so they
    // are in place for the DLL's first call.
    sim::reset(); // the game's image, headers and all, at its base
    pe::set_executable("C:\\Game\\game.exe", (void *)0x400000);
    pe::set_game_directory(game_dir);
    pe::set_notice_hook(on_notice);
    // The fixture answers to a Windows path in the game's folder.
    const char *base = strrchr(dll, '/');
    // A fixture given as build/profile.dll is loaded under the name C:\Game\profile.dll.
    pe::Module *m = pe::load(dll, std::string("C:\\Game\\") + (base ? base + 1 : dll));
    int status = 0;
    if (!m) {
        fprintf(stderr, "%s: %s\n", dll, pe::error().c_str());
        status = 2;
    } else if (void *entry = pe::find_export(m, "fixture_run")) {
        ((void(__attribute__((cdecl)) *)(const FixtureHost *))entry)(&host);
        fflush(stdout);
        fprintf(stderr, "%s: %d checks, %d failed\n", dll, checks, failures);
        // No checks at all counts as failure, so a fixture that returns early cannot pass.
        if (failures || !checks)
            status = 1;
        if (!checks)
            fprintf(stderr, "%s: the fixture checked nothing\n", dll);
        pe::unload(m);
    } else {
        fprintf(stderr, "%s: no fixture_run export\n", dll);
        status = 2;
    }
    remove_tree(game_dir);
    return status;
}

// ---- imports, read from the file itself

bool read_imports(const char *file, std::set<std::string> *out) {
    using namespace pe;
    // The file is parsed as bytes on disk, not loaded, so none of the DLL's code runs. Names are
    // added to the caller's set, which lets several files be merged.
    std::ifstream in(file, std::ios::binary);
    std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Gives a pointer only if the whole range lies in the file. Subtracting avoids the wrap a sum
    // could have: 0xfffffff0 + 0x20 is 0x10 in 32 bits.
    auto at = [&](uint32_t offset, uint32_t size) -> const uint8_t * {
        return offset <= b.size() && size <= b.size() - offset ? (const uint8_t *)b.data() + offset : nullptr;
    };
    const DosHeader *dos = (const DosHeader *)at(0, sizeof(DosHeader));
    const NtHeaders32 *nt = dos ? (const NtHeaders32 *)at(dos->e_lfanew, sizeof(NtHeaders32)) : nullptr;
    if (!nt)
        return fprintf(stderr, "%s: no PE file\n", file), false;
    // The 24 is the 4-byte signature and the 20-byte file header. The optional header's size is
    // read from the file because it can vary; each section entry takes 40 bytes.
    const SectionHeader *sections = (const SectionHeader *)at(dos->e_lfanew + 24 + nt->FileHeader.SizeOfOptionalHeader,
                                                              nt->FileHeader.NumberOfSections * 40);
    if (!sections)
        return fprintf(stderr, "%s: no section table\n", file), false;
    // Turns an address relative to the image base into a file position. With a section at 0x2000
    // whose data starts at 0x600 in the file, 0x2010 gives 0x610. Addresses beyond a section's raw
    // data have no bytes in the file and give null.
    auto file_at = [&](uint32_t rva, uint32_t size) -> const uint8_t * {
        for (int i = 0; i < nt->FileHeader.NumberOfSections; ++i) {
            const SectionHeader &s = sections[i];
            if (rva >= s.VirtualAddress && rva - s.VirtualAddress < s.SizeOfRawData)
                return at(s.PointerToRawData + (rva - s.VirtualAddress), size);
        }
        return nullptr;
    };
    uint32_t dir = nt->OptionalHeader.DataDirectory[DIR_IMPORT].VirtualAddress;
    // Descriptors are 20 bytes each and end with one whose Name is 0; an unreadable one ends the
    // walk as well.
    for (const ImportDescriptor *d = (const ImportDescriptor *)file_at(dir, 20); d && d->Name;
         d = (const ImportDescriptor *)file_at(dir += 20, 20)) {
        const char *dll = (const char *)file_at(d->Name, 1);
        // OriginalFirstThunk keeps the import names even when FirstThunk has been bound to
        // addresses. Some linkers leave it 0, and then FirstThunk holds the names.
        uint32_t thunk = d->OriginalFirstThunk ? d->OriginalFirstThunk : d->FirstThunk;
        for (const uint32_t *t = (const uint32_t *)file_at(thunk, 4); t && *t;
             t = (const uint32_t *)file_at(thunk += 4, 4)) {
            // The + 2 skips the hint WORD before the name. An import by ordinal has no name, so
            // all those from one DLL share the single entry "DLL!#ordinal".
            const char *name = *t & IMPORT_BY_ORDINAL ? nullptr : (const char *)file_at(*t + 2, 1);
            out->insert(std::string(dll ? dll : "?") + "!" + (name ? name : "#ordinal"));
        }
    }
    return true;
}

int coverage(int argc, char **argv) {
    std::set<std::string> imported;
    for (int i = 0; i < argc; ++i)
        if (!read_imports(argv[i], &imported))
            return 2;
    int missing = 0;
    // Looks one way only: an import that qdsim does not provide is not reported here but by
    // measured().
    for (const std::string &name : pe::provided_imports())
        if (!imported.count(name)) {
            fprintf(stderr, "%s: provided, but no fixture checks it\n", name.c_str());
            ++missing;
        }
    printf("%d stand-ins without a fixture\n", missing);
    return missing ? 1 : 0;
}

int measured(const char *list, int argc, char **argv) {
    std::ifstream in(list);
    if (!in)
        return fprintf(stderr, "%s: cannot read\n", list), 2;
    const std::string unprovided_mark = " not-provided";
    std::set<std::string> listed, imported, unprovided;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        // Position where the mark would begin: "A.dll!F not-provided" has 20 characters and the
        // mark 13, so 7. A line shorter than the mark is compared from 0 and cannot match.
        size_t mark = line.size() >= unprovided_mark.size() ? line.size() - unprovided_mark.size() : 0;
        // Cuts the mark off the line itself, so the bare name goes into both sets and can be
        // matched with the imports.
        if (line.compare(mark, std::string::npos, unprovided_mark) == 0)
            unprovided.insert(line = line.substr(0, mark));
        listed.insert(line);
    }
    for (int i = 0; i < argc; ++i)
        if (!read_imports(argv[i], &imported))
            return 2;
    std::vector<std::string> provided_list = pe::provided_imports();
    std::set<std::string> provided(provided_list.begin(), provided_list.end());
    int wrong = 0;
    for (const std::string &name : imported)
        if (!listed.count(name))
            ++wrong, fprintf(stderr, "%s: imported by a patch build, missing from %s\n", name.c_str(), list);
    // The tests are independent, so one name can count more than once: listed without a mark,
    // neither imported nor provided, it adds 2 to wrong.
    for (const std::string &name : listed) {
        if (!imported.count(name))
            ++wrong, fprintf(stderr, "%s: listed in %s, imported by no patch build\n", name.c_str(), list);
        if (!provided.count(name) && !unprovided.count(name))
            ++wrong, fprintf(stderr, "%s: a patch build imports it, but qdsim does not provide it\n", name.c_str());
        if (provided.count(name) && unprovided.count(name))
            ++wrong, fprintf(stderr, "%s: provided now: remove its not-provided mark from %s\n", name.c_str(), list);
    }
    printf("%zu imports measured, %d wrong\n", imported.size(), wrong);
    if (wrong)
        fprintf(stderr, "(run_fixture --imports PATCH.dll... prints the list as measured)\n");
    return wrong ? 1 : 0;
}

// The set sorts the names and drops duplicates, and the lines have the form measured() reads.
// Names that are not provided are only marked; the exit status stays 0.
int imports(int argc, char **argv) {
    std::set<std::string> imported;
    for (int i = 0; i < argc; ++i)
        if (!read_imports(argv[i], &imported))
            return 2;
    std::vector<std::string> provided_list = pe::provided_imports();
    std::set<std::string> provided(provided_list.begin(), provided_list.end());
    for (const std::string &name : imported)
        printf("%s%s\n", name.c_str(), provided.count(name) ? "" : " not-provided");
    return 0;
}

} // namespace

// The argument counts make sure each mode gets at least one DLL, and --measured its list as well.
int main(int argc, char **argv) {
    if (argc >= 3 && !strcmp(argv[1], "--coverage"))
        return coverage(argc - 2, argv + 2);
    if (argc >= 4 && !strcmp(argv[1], "--measured"))
        return measured(argv[2], argc - 3, argv + 3);
    if (argc >= 3 && !strcmp(argv[1], "--imports"))
        return imports(argc - 2, argv + 2);
    // A leading '-' is refused here, so a mistyped or incomplete option prints the usage instead
    // of being loaded as a DLL.
    if (argc == 2 && argv[1][0] != '-')
        return run(argv[1]);
    fprintf(stderr, "usage: run_fixture FIXTURE.dll | --coverage FIXTURE.dll... | --measured LIST PATCH.dll... |"
                    " --imports PATCH.dll...\n");
    return 2;
}
