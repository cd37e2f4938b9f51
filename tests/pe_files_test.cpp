// The stand-ins that reach the host: paths confined to the game's directory,
// ini files with the private profile functions' rules, files and text-mode
// streams, and the single-threaded meaning of waits.  Called as DLL code
// calls them: through the export tables, with their Windows conventions.
#include <gtest/gtest.h>
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "loader/loader.h"
#include "windows/host.h"
#include "support/standin_imports.h"

namespace {

typedef uint32_t(PE_STDCALL *GetLastErrorFn)();
typedef uint32_t(PE_STDCALL *CreateFileAFn)(const char *, uint32_t, uint32_t, void *, uint32_t, uint32_t, uint32_t);
typedef int(PE_STDCALL *HandleFn)(uint32_t);
typedef int(PE_STDCALL *ReadWriteFn)(uint32_t, void *, uint32_t, uint32_t *, void *);
typedef uint32_t(PE_STDCALL *GetStringFn)(const char *, const char *, const char *, char *, uint32_t, const char *);
typedef uint32_t(PE_STDCALL *GetIntFn)(const char *, const char *, int32_t, const char *);
typedef int(PE_STDCALL *WriteStringFn)(const char *, const char *, const char *, const char *);
// WIN32_FIND_DATAA, as FindFirstFileA and FindNextFileA fill it.
struct FindData {
    uint32_t attributes, times[6], size_high, size_low, reserved[2];
    char name[260], alternate[14];
};
typedef uint32_t(PE_STDCALL *FindFirstFn)(const char *, FindData *);
typedef int(PE_STDCALL *FindNextFn)(uint32_t, FindData *);

const uint32_t GENERIC_READ = 0x80000000, GENERIC_WRITE = 0x40000000, INVALID = 0xffffffff;
enum { CREATE_NEW = 1, CREATE_ALWAYS = 2, OPEN_EXISTING = 3, OPEN_ALWAYS = 4, TRUNCATE_EXISTING = 5 };

std::vector<pe::Notice> notices;
jmp_buf stopped;
void keep_notice(const pe::Notice &n) {
    notices.push_back(n);
    if (n.kind == pe::Notice::UNPROVIDED_CALL || n.kind == pe::Notice::WAITS_FOREVER)
        longjmp(stopped, 1);
}

std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}
void spit(const std::string &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }

// A fresh game directory inside a scratch folder, whose other files stand
// for everything outside it.
class GameDirectory : public testing::Test {
protected:
    std::string scratch, game;
    uint32_t last_error() { return k32<GetLastErrorFn>("GetLastError")(); }
    void SetUp() override {
        ASSERT_TRUE(pe::install_teb());
        char pattern[] = "/tmp/qd_game_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        scratch = pattern;
        game = scratch + "/game";
        ASSERT_EQ(mkdir(game.c_str(), 0777), 0);
        pe::set_executable("C:\\Games\\Tarvel\\game.exe", (void *)0x400000);
        pe::set_game_directory(game);
        pe::set_notice_hook(keep_notice);
        notices.clear();
    }
    void TearDown() override {
        pe::set_notice_hook(nullptr);
        pe::set_game_directory("");
        pe::set_game_layer("");
        pe::set_executable("C:\\Game\\game.exe", (void *)0x400000);
        std::string rm = "rm -rf '" + scratch + "'";
        EXPECT_EQ(system(rm.c_str()), 0);
    }
};

// The same rules hold with a layer beneath (--write-dir): the path is
// resolved on the game folder's side, through its links, before anything
// of it is brought up into the run's folder.
TEST_F(GameDirectory, MapsPathsInsideAndRefusesEveryOther) {
    ASSERT_EQ(mkdir((game + "/Data").c_str(), 0777), 0);
    spit(game + "/Data/Settings.ini", "");
    spit(scratch + "/secret.txt", "outside");
    ASSERT_EQ(symlink(scratch.c_str(), (game + "/away").c_str()), 0);
    ASSERT_EQ(symlink("/etc", (game + "/etc").c_str()), 0);
    ASSERT_EQ(symlink("Data", (game + "/alias").c_str()), 0);
    ASSERT_EQ(symlink("../secret.txt", (game + "/Data/up.txt").c_str()), 0);
    ASSERT_EQ(symlink("missing", (game + "/dangling").c_str()), 0);
    struct Case {
        const char *path;
        const char *host;              // under the game's directory; null: refused
        const char *layered = nullptr; // where the layered run's folder differs
    } cases[] = {
        {"C:\\Games\\Tarvel\\a.ini", "/a.ini"},
        {"c:/GAMES/tarvel/a.ini", "/a.ini"},          // letter case and slashes as Windows
        {"a.ini", "/a.ini"},                          // relative: the executable's folder
        {"data\\settings.INI", "/Data/Settings.ini"}, // the entries that exist, by any case
        {"Data\\..\\.\\a.ini", "/a.ini"},
        {"C:\\Games\\Tarvel", ""},            // the folder itself
        {"\\Games\\Tarvel\\a.ini", "/a.ini"}, // the current drive's root
        {"..\\a.ini", nullptr},
        {"Data\\..\\..\\Tarvel\\a.ini", "/a.ini"}, // out and back in, by the names alone
        {"Data\\..\\..\\Other\\a.ini", nullptr},
        {"C:\\Games\\Tarvel2\\a.ini", nullptr}, // a longer name, not a subfolder
        {"C:\\Windows\\win.ini", nullptr},
        {"D:\\Games\\Tarvel\\a.ini", nullptr},
        {"\\\\server\\share\\a.ini", nullptr},
        {"C:\\Games\\Tarvel\\..\\..\\..\\..\\etc\\passwd", nullptr},
        {"away\\secret.txt", nullptr}, // links that lead out
        {"ETC\\passwd", nullptr},
        {"etc\\new.ini", nullptr},
        {"data\\up.txt", nullptr},
        {"dangling", nullptr},
        {"alias\\settings.ini", "/alias/Settings.ini", "/Data/Settings.ini"}, // a link that stays inside
    };
    const std::string upper = scratch + "/run";
    FindData found;
    for (bool layered : {false, true}) {
        if (layered) {
            pe::set_game_directory(upper);
            pe::set_game_layer(game);
        }
        // Nor is a folder listed through a link that leads out.
        notices.clear();
        EXPECT_EQ(k32<FindFirstFn>("FindFirstFileA")("etc\\host*", &found), INVALID) << layered;
        EXPECT_EQ(notices.size(), 1u) << layered;
        for (const Case &c : cases) {
            notices.clear();
            std::string host = pe::host_path_of(c.path);
            if (c.host) {
                EXPECT_EQ(host, (layered ? upper : game) + (layered && c.layered ? c.layered : c.host))
                    << c.path << (layered ? " layered" : "");
                EXPECT_TRUE(notices.empty()) << c.path;
            } else {
                EXPECT_EQ(host, "") << c.path << (layered ? " layered" : "");
                ASSERT_EQ(notices.size(), 1u) << c.path;
                EXPECT_EQ(notices[0].kind, pe::Notice::PATH_REFUSED);
                EXPECT_EQ(notices[0].text, c.path);
            }
        }
    }
    // Nothing of a refused path was brought up; the link inside read through.
    for (const char *name : {"/away", "/etc", "/dangling", "/Data/up.txt", "/alias"})
        EXPECT_NE(access((upper + name).c_str(), F_OK), 0) << name;
    EXPECT_EQ(access((upper + "/Data/Settings.ini").c_str(), F_OK), 0);
}

TEST_F(GameDirectory, RefusedPathsTouchNothing) {
    auto create = k32<CreateFileAFn>("CreateFileA");
    auto write_string = k32<WriteStringFn>("WritePrivateProfileStringA");
    auto remove_dir = k32<int(PE_STDCALL *)(const char *)>("RemoveDirectoryA");
    auto fopen_ = import <void *(*)(const char *, const char *)>("msvcrt.dll", "fopen");
    spit(scratch + "/keep.txt", "kept");
    EXPECT_EQ(create("..\\keep.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, 0), INVALID);
    EXPECT_EQ(last_error(), 5u) << "ERROR_ACCESS_DENIED";
    EXPECT_EQ(create("..\\new.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, 0), INVALID);
    EXPECT_FALSE(write_string("a", "b", "c", "..\\new.ini"));
    EXPECT_EQ(fopen_("../new.txt", "w"), nullptr);
    EXPECT_FALSE(remove_dir(".."));
    EXPECT_EQ(slurp(scratch + "/keep.txt"), "kept");
    EXPECT_NE(access((scratch + "/new.txt").c_str(), F_OK), 0);
    EXPECT_NE(access((scratch + "/new.ini").c_str(), F_OK), 0);
    EXPECT_EQ(notices.size(), 5u);
    for (const pe::Notice &n : notices)
        EXPECT_EQ(n.caller, "host") << "called from outside any DLL";
    EXPECT_EQ(notices[0].function, "CreateFileA");
    EXPECT_EQ(notices[3].function, "fopen");
}

TEST_F(GameDirectory, IniFilesFollowTheProfileRules) {
    auto get = k32<GetStringFn>("GetPrivateProfileStringA");
    auto get_int = k32<GetIntFn>("GetPrivateProfileIntA");
    const char *ini = "C:\\Games\\Tarvel\\patch.ini";
    spit(game + "/patch.ini", "; a comment=not a key\n"
                              "[Audio]\n"
                              "  Volume  =  80  \n"
                              "Name = \"Wren \"\n"
                              "Offset=-7x\n"
                              "Word=abc\n"
                              "Empty=\n"
                              "[Video]\r\n"
                              "Mode=1\r\n");
    char buf[64];
    struct Case {
        const char *section, *key, *fallback;
        uint32_t size;
        std::string want;
        uint32_t result;
    } cases[] = {
        {"audio", "VOLUME", "", 64, "80", 2},          // names ignore case; blanks go
        {"Audio", "Name", "", 64, "Wren ", 5},         // one pair of quotes goes, not what is inside
        {"Audio", "Missing", "none  ", 64, "none", 4}, // the default, without trailing blanks
        {"Audio", "Missing", nullptr, 64, "", 0},
        {"Nowhere", "Volume", "d", 64, "d", 1},
        {"Audio", "Name", "", 4, "Wre", 3}, // cut to size - 1
        {"Audio", "Empty", "d", 64, "", 0}, // present but empty: no default
        // Lists: each name ended by a NUL, then one more.
        {nullptr, nullptr, "", 64, std::string("Audio\0Video\0\0", 13), 12},
        {"Audio", nullptr, "", 64, std::string("Volume\0Name\0Offset\0Word\0Empty\0\0", 31), 30},
        {nullptr, nullptr, "", 9, std::string("Audio\0V\0\0", 9), 7}, // cut: two NULs, the result size - 2
    };
    for (const Case &c : cases) {
        memset(buf, '#', sizeof buf);
        uint32_t n = get(c.section, c.key, c.fallback, buf, c.size, ini);
        EXPECT_EQ(n, c.result) << (c.section ? c.section : "-") << "/" << (c.key ? c.key : "-");
        EXPECT_EQ(std::string(buf, c.want.size() + (c.key && c.section ? 1 : 0)),
                  c.want + (c.key && c.section ? std::string(1, '\0') : ""))
            << (c.section ? c.section : "-") << "/" << (c.key ? c.key : "-");
    }
    EXPECT_EQ(get_int("AUDIO", "volume", 5, ini), 80u);
    EXPECT_EQ(get_int("Audio", "Offset", 5, ini), uint32_t(-7)) << "digits as far as they go";
    EXPECT_EQ(get_int("Audio", "Word", 5, ini), 0u);
    EXPECT_EQ(get_int("Audio", "Empty", 5, ini), 5u);
    EXPECT_EQ(get_int("Video", "Missing", 5, ini), 5u);

    // Named without a folder, the file is the Windows directory's.
    notices.clear();
    EXPECT_EQ(get("Audio", "Volume", "d", buf, 64, "patch.ini"), 1u);
    EXPECT_STREQ(buf, "d");
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].text, "C:\\Windows\\patch.ini");
}

TEST_F(GameDirectory, WritingCreatesReplacesAndDeletes) {
    auto write = k32<WriteStringFn>("WritePrivateProfileStringA");
    const char *ini = "sub\\patch.ini";
    EXPECT_FALSE(write("Audio", "Volume", "80", ini)) << "the folder does not exist";
    EXPECT_EQ(last_error(), 3u) << "ERROR_PATH_NOT_FOUND";
    ini = ".\\patch.ini";
    std::string file = game + "/patch.ini";
    struct Step {
        const char *section, *key, *value;
        const char *after;
    } steps[] = {
        {"Audio", "Volume", "80", "[Audio]\r\nVolume=80\r\n"},
        {"Audio", "Mute", "0", "[Audio]\r\nVolume=80\r\nMute=0\r\n"},
        {"Video", "Mode", "1", "[Audio]\r\nVolume=80\r\nMute=0\r\n[Video]\r\nMode=1\r\n"},
        {"AUDIO", "volume", " 75 ", "[Audio]\r\nVolume= 75 \r\nMute=0\r\n[Video]\r\nMode=1\r\n"},
        {"Audio", "Mute", nullptr, "[Audio]\r\nVolume= 75 \r\n[Video]\r\nMode=1\r\n"},
        {"Audio", "Gone", nullptr, "[Audio]\r\nVolume= 75 \r\n[Video]\r\nMode=1\r\n"},
        {"audio", nullptr, nullptr, "[Video]\r\nMode=1\r\n"},
        {"Video", "Gamma", "2", "[Video]\r\nMode=1\r\nGamma=2\r\n"},
    };
    for (const Step &s : steps) {
        EXPECT_TRUE(write(s.section, s.key, s.value, ini)) << s.section << "/" << (s.key ? s.key : "-");
        EXPECT_EQ(slurp(file), s.after) << s.section << "/" << (s.key ? s.key : "-");
    }
    // A key added to a section goes before the blank lines that end it.
    spit(file, "[A]\nx=1\n\n[B]\ny=2\n");
    EXPECT_TRUE(write("A", "z", "3", ini));
    EXPECT_EQ(slurp(file), "[A]\r\nx=1\r\nz=3\r\n\r\n[B]\r\ny=2\r\n");
}

TEST_F(GameDirectory, FilesOpenReadWriteSeekAndList) {
    auto create = k32<CreateFileAFn>("CreateFileA");
    auto close = k32<HandleFn>("CloseHandle");
    auto write = k32<ReadWriteFn>("WriteFile");
    auto read = k32<ReadWriteFn>("ReadFile");
    auto seek = k32<uint32_t(PE_STDCALL *)(uint32_t, int32_t, int32_t *, uint32_t)>("SetFilePointer");
    auto size = k32<uint32_t(PE_STDCALL *)(uint32_t, uint32_t *)>("GetFileSize");
    struct Open {
        const char *path;
        int disposition;
        bool ok;
        uint32_t error;
    } opens[] = {
        {"a.txt", OPEN_EXISTING, false, 2},  // ERROR_FILE_NOT_FOUND
        {"no\\a.txt", CREATE_NEW, false, 3}, // ERROR_PATH_NOT_FOUND
        {"a.txt", TRUNCATE_EXISTING, false, 2}, {"a.txt", CREATE_NEW, true, 0},
        {"a.txt", CREATE_NEW, false, 80},  // ERROR_FILE_EXISTS
        {"A.TXT", OPEN_ALWAYS, true, 183}, // opened what existed: ERROR_ALREADY_EXISTS
        {"a.txt", CREATE_ALWAYS, true, 183},    {"b.txt", OPEN_ALWAYS, true, 0},
    };
    for (const Open &o : opens) {
        uint32_t h = create(o.path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, o.disposition, 0, 0);
        EXPECT_EQ(h != INVALID, o.ok) << o.path << " " << o.disposition;
        EXPECT_EQ(last_error(), o.error) << o.path << " " << o.disposition;
        if (h != INVALID) {
            EXPECT_TRUE(close(h));
        }
    }
    uint32_t h = create("C:\\Games\\Tarvel\\a.txt", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, 0);
    ASSERT_NE(h, INVALID);
    uint32_t done = 0;
    EXPECT_TRUE(write(h, (void *)"hello world", 11, &done, nullptr));
    EXPECT_EQ(done, 11u);
    EXPECT_EQ(size(h, nullptr), 11u);
    EXPECT_EQ(seek(h, -5, nullptr, 2), 6u) << "FILE_END";
    char text[16] = {};
    EXPECT_TRUE(read(h, text, sizeof text, &done, nullptr));
    EXPECT_EQ(std::string(text, done), "world");
    EXPECT_EQ(seek(h, -1, nullptr, 0), INVALID) << "before the start";
    EXPECT_EQ(last_error(), 131u) << "ERROR_NEGATIVE_SEEK";
    EXPECT_TRUE(close(h));
    EXPECT_FALSE(close(h)) << "closed once";
    EXPECT_EQ(slurp(game + "/a.txt"), "hello world");

    // FindFirstFile: ".", "..", then names in letter-case-blind order.
    spit(game + "/Zeta.ini", "");
    spit(game + "/alpha.INI", "");
    FindData found;
    auto first = k32<FindFirstFn>("FindFirstFileA");
    auto next = k32<FindNextFn>("FindNextFileA");
    uint32_t search = first("*.ini", &found);
    ASSERT_NE(search, INVALID);
    std::vector<std::string> names = {found.name};
    while (next(search, &found))
        names.push_back(found.name);
    EXPECT_EQ(last_error(), 18u) << "ERROR_NO_MORE_FILES";
    EXPECT_EQ(names, (std::vector<std::string>{"alpha.INI", "Zeta.ini"}));
    EXPECT_TRUE(k32<HandleFn>("FindClose")(search));
    search = first("C:\\Games\\Tarvel\\*", &found);
    ASSERT_NE(search, INVALID);
    EXPECT_STREQ(found.name, ".");
    EXPECT_TRUE(k32<HandleFn>("FindClose")(search));
    EXPECT_EQ(first("*.none", &found), INVALID);
    EXPECT_EQ(last_error(), 2u);
}

// A folder read through beneath the game's directory: DLL code reads it as
// it is, and everything it writes, replaces or deletes happens above it.
TEST_F(GameDirectory, ALayerBeneathIsReadAndNeverChanged) {
    std::string author = scratch + "/author";
    ASSERT_EQ(mkdir(author.c_str(), 0777), 0);
    ASSERT_EQ(mkdir((author + "/Saves").c_str(), 0777), 0);
    spit(author + "/patch.ini", "[Audio]\r\nVolume=80\r\n");
    spit(author + "/Saves/one.sav", "1");
    spit(author + "/Saves/two.sav", "2");
    spit(author + "/big.dat", "untouched");
    pe::set_game_layer(author);
    auto get = k32<GetIntFn>("GetPrivateProfileIntA");
    auto write = k32<WriteStringFn>("WritePrivateProfileStringA");
    auto remove = k32<int(PE_STDCALL *)(const char *)>("DeleteFileA");

    EXPECT_EQ(get("audio", "volume", 0, ".\\PATCH.INI"), 80u) << "read through, letter case ignored";
    EXPECT_TRUE(write("Audio", "Volume", "60", ".\\patch.ini"));
    EXPECT_EQ(get("Audio", "Volume", 0, ".\\patch.ini"), 60u) << "the run reads what it wrote";
    EXPECT_TRUE(write("Audio", "Mute", "1", ".\\Saves\\new.ini")) << "a folder of the layer takes new files";
    // Looked at and read, a file is not copied: it is read where it is.
    EXPECT_EQ(k32<uint32_t(PE_STDCALL *)(const char *)>("GetFileAttributesA")("BIG.dat") & 0x10, 0u);
    uint32_t h = k32<CreateFileAFn>("CreateFileA")("big.dat", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, 0);
    ASSERT_NE(h, INVALID);
    char text[16] = {};
    uint32_t done = 0;
    EXPECT_TRUE(k32<ReadWriteFn>("ReadFile")(h, text, sizeof text, &done, nullptr));
    EXPECT_STREQ(text, "untouched");
    EXPECT_TRUE(k32<HandleFn>("CloseHandle")(h));
    EXPECT_TRUE(remove("Saves\\one.sav"));
    EXPECT_FALSE(remove("Saves\\one.sav")) << "deleted stays deleted";

    // Listed, the folder holds the layer's files but the deleted one.
    FindData found;
    auto first = k32<FindFirstFn>("FindFirstFileA");
    auto next = k32<FindNextFn>("FindNextFileA");
    uint32_t search = first("Saves\\*.*", &found);
    ASSERT_NE(search, INVALID);
    std::vector<std::string> names = {found.name};
    while (next(search, &found))
        names.push_back(found.name);
    EXPECT_TRUE(k32<HandleFn>("FindClose")(search));
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "new.ini", "two.sav"}));

    // Listing brings nothing up, however large: the entries beneath are
    // listed where they are, with their own sizes.
    ASSERT_EQ(truncate((author + "/big.dat").c_str(), 1ll << 30), 0);
    for (const char *pattern : {"*.ini", "*", "C:\\Games\\Tarvel\\*.dat"}) {
        search = first(pattern, &found);
        ASSERT_NE(search, INVALID) << pattern;
        names = {found.name};
        uint64_t big = found.size_low;
        while (next(search, &found)) {
            names.push_back(found.name);
            if (std::string(found.name) == "big.dat")
                big = uint64_t(found.size_high) << 32 | found.size_low;
        }
        EXPECT_TRUE(k32<HandleFn>("FindClose")(search));
        if (std::string(pattern) != "*.ini") {
            EXPECT_EQ(big, 1ull << 30) << pattern;
        }
    }
    EXPECT_EQ(names, (std::vector<std::string>{"big.dat"}));

    // The author's folder is as it was; only what the run touched came up.
    EXPECT_EQ(slurp(author + "/patch.ini"), "[Audio]\r\nVolume=80\r\n");
    EXPECT_EQ(slurp(author + "/Saves/one.sav"), "1");
    EXPECT_FALSE(std::ifstream(author + "/Saves/new.ini").good());
    EXPECT_EQ(slurp(game + "/patch.ini"), "[Audio]\r\nVolume=60\r\n");
    EXPECT_FALSE(std::ifstream(game + "/big.dat").good()) << "a file nobody asked for is not copied";
}

// What the game's folder holds keeps its rules when it is brought up: a
// file without write permission stays read-only, a named pipe is never opened.
TEST_F(GameDirectory, ALayerBeneathKeepsTheRulesOfItsFiles) {
    alarm(60);
    std::string author = scratch + "/author";
    ASSERT_EQ(mkdir(author.c_str(), 0777), 0);
    spit(author + "/locked.ini", "[A]\r\nx=1\r\n");
    ASSERT_EQ(chmod((author + "/locked.ini").c_str(), 0444), 0);
    ASSERT_EQ(mkfifo((author + "/pipe.ini").c_str(), 0666), 0);
    pe::set_game_layer(author);
    auto create = k32<CreateFileAFn>("CreateFileA");
    auto put = k32<WriteStringFn>("WritePrivateProfileStringA");
    for (const char *name : {"locked.ini", "pipe.ini"}) {
        EXPECT_EQ(create(name, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, 0), INVALID) << name;
        EXPECT_EQ(last_error(), 5u) << name << ": ERROR_ACCESS_DENIED";
        EXPECT_EQ(put("A", "x", "2", (std::string(".\\") + name).c_str()), 0) << name;
        EXPECT_EQ(last_error(), 5u) << name << ": ERROR_ACCESS_DENIED";
    }
    EXPECT_EQ(slurp(author + "/locked.ini"), "[A]\r\nx=1\r\n");
    alarm(0);
}

// Windows refuses to change a read-only file, whether the attribute was set
// through SetFileAttributes or the file has no write permission on disk, even
// where the host would let its user write (as it lets root).
TEST_F(GameDirectory, ReadOnlyFilesRefuseWrites) {
    auto set_attributes = k32<int(PE_STDCALL *)(const char *, uint32_t)>("SetFileAttributesA");
    auto get_attributes = k32<uint32_t(PE_STDCALL *)(const char *)>("GetFileAttributesA");
    auto create = k32<CreateFileAFn>("CreateFileA");
    auto close = k32<HandleFn>("CloseHandle");
    auto write_string = k32<WriteStringFn>("WritePrivateProfileStringA");
    auto delete_file = k32<int(PE_STDCALL *)(const char *)>("DeleteFileA");
    auto fopen_ = import <void *(*)(const char *, const char *)>("msvcrt.dll", "fopen");
    auto fclose_ = import <int (*)(void *)>("msvcrt.dll", "fclose");
    auto remove_ = import <int (*)(const char *)>("msvcrt.dll", "remove");
    auto errno_ = import <int *(*)()>("msvcrt.dll", "_errno");
    const uint32_t READONLY = 1, NORMAL = 0x80, FLAG_DELETE_ON_CLOSE = 0x04000000;
    const uint32_t ACCESS_DENIED = 5, MS_EACCES = 13;
    const std::string text = "[A]\r\nx=1\r\n";

    spit(game + "/marked.ini", text);
    ASSERT_TRUE(set_attributes("marked.ini", READONLY));
    EXPECT_EQ(get_attributes("marked.ini") & READONLY, READONLY);
    spit(game + "/on_disk.ini", text);
    ASSERT_EQ(chmod((game + "/on_disk.ini").c_str(), 0444), 0);

    for (const char *name : {"marked.ini", "on_disk.ini"}) {
        struct Open {
            uint32_t access;
            int disposition;
            uint32_t flags;
        } refused[] = {
            {GENERIC_WRITE, OPEN_EXISTING, 0},     {GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, 0},
            {GENERIC_READ, CREATE_ALWAYS, 0}, // replacing it writes it
            {GENERIC_WRITE, TRUNCATE_EXISTING, 0}, {GENERIC_READ, OPEN_EXISTING, FLAG_DELETE_ON_CLOSE},
        };
        for (const Open &o : refused) {
            uint32_t h = create(name, o.access, 0, nullptr, o.disposition, o.flags, 0);
            EXPECT_EQ(h, INVALID) << name << " access " << std::hex << o.access << " disposition " << o.disposition;
            EXPECT_EQ(last_error(), ACCESS_DENIED) << name << " disposition " << o.disposition;
            if (h != INVALID)
                close(h);
        }
        EXPECT_FALSE(write_string("A", "x", "2", (std::string(".\\") + name).c_str())) << name;
        EXPECT_EQ(last_error(), ACCESS_DENIED) << name;
        EXPECT_FALSE(delete_file(name)) << name;
        EXPECT_EQ(last_error(), ACCESS_DENIED) << name;
        for (const char *mode : {"w", "a", "r+"}) {
            *errno_() = 0;
            void *f = fopen_(name, mode);
            EXPECT_EQ(f, nullptr) << name << " " << mode;
            EXPECT_EQ(*errno_(), int(MS_EACCES)) << name << " " << mode;
            if (f)
                fclose_(f);
        }
        *errno_() = 0;
        EXPECT_EQ(remove_(name), -1) << name;
        EXPECT_EQ(*errno_(), int(MS_EACCES)) << name;
        EXPECT_EQ(slurp(game + "/" + name), text) << name << " is untouched";

        // Reading still works.
        uint32_t h = create(name, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, 0);
        EXPECT_NE(h, INVALID) << name;
        if (h != INVALID)
            close(h);
        void *f = fopen_(name, "r");
        EXPECT_NE(f, nullptr) << name;
        if (f)
            fclose_(f);
    }

    // Cleared, the attribute lets writes through again.
    ASSERT_TRUE(set_attributes("marked.ini", NORMAL));
    EXPECT_TRUE(write_string("A", "x", "2", ".\\marked.ini"));
    EXPECT_EQ(slurp(game + "/marked.ini"), "[A]\r\nx=2\r\n");
    EXPECT_TRUE(delete_file("marked.ini"));
}

TEST_F(GameDirectory, TextStreamsWriteCrLfAndReadLf) {
    auto fopen_ = import <void *(*)(const char *, const char *)>("msvcrt.dll", "fopen");
    auto fputs_ = import <int (*)(const char *, void *)>("msvcrt.dll", "fputs");
    auto fgets_ = import <char *(*)(char *, int, void *)>("msvcrt.dll", "fgets");
    auto fread_ = import <size_t (*)(void *, size_t, size_t, void *)>("msvcrt.dll", "fread");
    auto ftell_ = import <long (*)(void *)>("msvcrt.dll", "ftell");
    auto fclose_ = import <int (*)(void *)>("msvcrt.dll", "fclose");
    void *f = fopen_("log.txt", "w");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(fputs_("one\ntwo\n", f), 0);
    EXPECT_EQ(fclose_(f), 0);
    EXPECT_EQ(slurp(game + "/log.txt"), "one\r\ntwo\r\n");
    spit(game + "/log.txt", "one\r\ntwo\rthree\x1a"
                            "after");
    f = fopen_("LOG.TXT", "r");
    ASSERT_NE(f, nullptr);
    char line[32];
    EXPECT_STREQ(fgets_(line, sizeof line, f), "one\n");
    EXPECT_EQ(ftell_(f), 5) << "the offset on disk";
    EXPECT_EQ(fread_(line, 1, sizeof line, f), 9u) << "a lone CR stays; Ctrl-Z ends the text";
    EXPECT_EQ(std::string(line, 9), "two\rthree");
    EXPECT_EQ(fclose_(f), 0);
    f = fopen_("log.txt", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(fread_(line, 1, sizeof line, f), 20u) << "binary: every byte";
    EXPECT_EQ(fclose_(f), 0);
}

// A named pipe or a folder where a patch expects its ini file, and files of
// any bytes: the answers are Windows' (an error code, a default, the bytes as
// they are), and nothing waits.  SIGALRM ends a run that blocks.
TEST_F(GameDirectory, OddFilesAnswerAsWindowsWouldAndNeverBlock) {
    alarm(60);
    auto create = k32<CreateFileAFn>("CreateFileA");
    auto close = k32<HandleFn>("CloseHandle");
    auto read = k32<ReadWriteFn>("ReadFile");
    auto get = k32<GetStringFn>("GetPrivateProfileStringA");
    auto put = k32<WriteStringFn>("WritePrivateProfileStringA");
    ASSERT_EQ(mkfifo((game + "/pipe.ini").c_str(), 0666), 0);
    ASSERT_EQ(mkdir((game + "/folder.ini").c_str(), 0777), 0);
    for (const char *name : {"pipe.ini", "folder.ini"}) {
        std::string path = std::string("C:\\Games\\Tarvel\\") + name;
        for (int disposition : {OPEN_EXISTING, OPEN_ALWAYS, CREATE_ALWAYS}) {
            EXPECT_EQ(create(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, disposition, 0, 0), INVALID)
                << name << " " << disposition;
            EXPECT_EQ(last_error(), 5u) << "ERROR_ACCESS_DENIED";
        }
        char buf[16];
        EXPECT_EQ(get("General", "Name", "nobody", buf, sizeof buf, path.c_str()), 6u) << name;
        EXPECT_STREQ(buf, "nobody");
        EXPECT_EQ(put("General", "Name", "Wren", path.c_str()), 0) << name;
        EXPECT_EQ(last_error(), 5u) << "ERROR_ACCESS_DENIED";
    }
    struct stat st;
    ASSERT_EQ(stat((game + "/pipe.ini").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the pipe is left as it was";

    const std::string bytes("[General]\r\n; \0\x01\x1b\r\nName=caf\xe9\x01\x7f\xff\r\n", 32);
    spit(game + "/bytes.ini", bytes);
    uint32_t h = create("C:\\Games\\Tarvel\\bytes.ini", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, 0);
    ASSERT_NE(h, INVALID);
    char buf[64];
    uint32_t done = 0;
    EXPECT_TRUE(read(h, buf, sizeof buf, &done, nullptr));
    EXPECT_EQ(std::string(buf, done), bytes);
    close(h);
    EXPECT_EQ(get("General", "Name", "", buf, sizeof buf, "C:\\Games\\Tarvel\\bytes.ini"), 7u);
    EXPECT_STREQ(buf, "caf\xe9\x01\x7f\xff") << "past a line with a NUL, the bytes as they are";
    alarm(0);
}

TEST(SingleThread, WaitsSucceedAtOnceOrTimeOut) {
    ASSERT_TRUE(pe::install_teb());
    auto semaphore = k32<uint32_t(PE_STDCALL *)(void *, int32_t, int32_t, const char16_t *)>("CreateSemaphoreW");
    auto release = k32<int(PE_STDCALL *)(uint32_t, int32_t, int32_t *)>("ReleaseSemaphore");
    auto event = k32<uint32_t(PE_STDCALL *)(void *, int, int, const char *)>("CreateEventA");
    auto set_event = k32<HandleFn>("SetEvent");
    auto mutex = k32<uint32_t(PE_STDCALL *)(void *, int, const char *)>("CreateMutexA");
    auto release_mutex = k32<HandleFn>("ReleaseMutex");
    auto wait = k32<uint32_t(PE_STDCALL *)(uint32_t, uint32_t)>("WaitForSingleObject");
    auto ticks = k32<uint32_t(PE_STDCALL *)()>("GetTickCount");
    auto last_error = k32<GetLastErrorFn>("GetLastError");
    const uint32_t TIMEOUT = 258;

    uint32_t s = semaphore(nullptr, 1, 2, nullptr);
    EXPECT_EQ(wait(s, 0), 0u);
    uint32_t before = ticks();
    EXPECT_EQ(wait(s, 250), TIMEOUT) << "the count is 0 and no other thread can raise it";
    EXPECT_EQ(ticks() - before, 251u) << "the timeout passed, and 1 ms for the reading";
    int32_t previous = -1;
    EXPECT_TRUE(release(s, 2, &previous));
    EXPECT_EQ(previous, 0);
    EXPECT_FALSE(release(s, 1, nullptr)) << "above the maximum";
    EXPECT_EQ(last_error(), 298u) << "ERROR_TOO_MANY_POSTS";

    uint32_t e = event(nullptr, 0, 0, "qd.test.event"); // auto-reset
    EXPECT_EQ(wait(e, 0), TIMEOUT);
    EXPECT_TRUE(set_event(e));
    EXPECT_EQ(wait(e, 0), 0u);
    EXPECT_EQ(wait(e, 0), TIMEOUT) << "an auto-reset event lets one wait through";
    uint32_t again = event(nullptr, 0, 0, "qd.test.event");
    EXPECT_EQ(last_error(), 183u) << "the same named event";
    EXPECT_TRUE(set_event(again));
    EXPECT_EQ(wait(e, 0), 0u);

    uint32_t m = mutex(nullptr, 1, nullptr);
    EXPECT_EQ(wait(m, 0xffffffff), 0u) << "the owner takes it again";
    EXPECT_TRUE(release_mutex(m));
    EXPECT_TRUE(release_mutex(m));
    EXPECT_FALSE(release_mutex(m));
    EXPECT_EQ(last_error(), 288u) << "ERROR_NOT_OWNER";

    notices.clear();
    pe::set_notice_hook(keep_notice);
    if (!setjmp(stopped))
        wait(s, 0), wait(s, 0), wait(s, 0xffffffff); // the third has nothing left
    pe::set_notice_hook(nullptr);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].kind, pe::Notice::WAITS_FOREVER);
    EXPECT_EQ(notices[0].function, "WaitForSingleObject");
    for (uint32_t h : {s, e, again, m})
        EXPECT_TRUE(k32<HandleFn>("CloseHandle")(h));
}

} // namespace
