// A C++17 patch as authors write one now: std::filesystem for its folder of
// saves (made, written, listed, measured, renamed, removed) and
// std::random_device to seed the shuffle of its playlist.
#include <windows.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>
#include "selftest.h"

namespace fs = std::filesystem;

// The steps build on each other: the emptied folder makes the later results exact, and the files
// written here are the ones listed, renamed and counted below.
extern "C" __declspec(dllexport) int Selftest() {
    selftest_failures = 0;
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    fs::path saves = fs::path(exe).parent_path() / L"saves";
    std::error_code error;
    // Clears what an earlier run left behind. The error_code form does not throw, and a folder
    // that is not there is no error.
    fs::remove_all(saves, error);
    EXPECT(fs::create_directories(saves / "slot 1"));
    EXPECT(fs::is_directory(saves / "slot 1"));
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before its size is read.
    std::ofstream(saves / "slot 1" / "state.txt") << "level=4\n";
    std::ofstream(saves / L"r\u00e9sum\u00e9.txt") << "ok";
    EXPECT(fs::exists(saves / "slot 1" / "state.txt"));
    EXPECT(fs::file_size(saves / "slot 1" / "state.txt") == 9); // a text stream: CR LF
    std::set<std::wstring> names;
    for (const fs::directory_entry &e : fs::directory_iterator(saves))
        names.insert(e.path().filename().wstring());
    // Listing order is unspecified, so the names are compared as a set. The iterator does not
    // descend, so state.txt is not among them.
    EXPECT(names == std::set<std::wstring>({L"slot 1", L"r\u00e9sum\u00e9.txt"}));
    fs::rename(saves / "slot 1" / "state.txt", saves / "slot 1" / "old.txt");
    EXPECT(!fs::exists(saves / "slot 1" / "state.txt") && fs::exists(saves / "slot 1" / "old.txt"));
    // Counts files and folders alike: saves, slot 1, old.txt and the accented text file.
    EXPECT(fs::remove_all(saves) == 4);
    EXPECT(!fs::exists(saves));

    std::random_device device;
    std::vector<int> playlist = {1, 2, 3, 4, 5, 6, 7, 8};
    std::mt19937 shuffle(device());
    std::shuffle(playlist.begin(), playlist.end(), shuffle);
    EXPECT(std::is_permutation(playlist.begin(), playlist.end(), std::vector<int>({1, 2, 3, 4, 5, 6, 7, 8}).begin()));
    unsigned a = device(), b = device(), c = device();
    EXPECT(a != b || b != c);
    return selftest_failures;
}
