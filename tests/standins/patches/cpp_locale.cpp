// A C++ patch that formats what it shows for the player's locale
// (std::locale("")) and finds its settings folder with std::getenv, as
// authors port code from other platforms.
#include <windows.h>
#include <cstdlib>
#include <fstream>
#include <locale>
#include <sstream>
#include <string>
#include "selftest.h"

extern "C" __declspec(dllexport) int Selftest() {
    selftest_failures = 0;
    std::locale user("");
    std::ostringstream shown;
    shown.imbue(user);
    shown << 1234.5 << ' ' << 42;
    EXPECT(shown.str() == "1234.5 42"); // the "C" locale's forms: qdsim's player has no other
    const char *appdata = std::getenv("APPDATA");
    if (!EXPECT(appdata != nullptr))
        return selftest_failures;
    std::string file = std::string(appdata) + "\\locale_patch.cfg";
    std::ofstream(file) << "scale=2\n";
    std::ifstream in(file);
    std::string line;
    EXPECT(std::getline(in, line) && line == "scale=2");
    EXPECT(std::getenv("LOCALE_PATCH_NOT_SET") == nullptr);
    return selftest_failures;
}
