// A C++ patch as authors write one: std::string, std::vector, std::map and
// <fstream> for its settings file, <sstream> to parse lines, <algorithm>.
#include <windows.h>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {
// Maps each key to its value as text. The list below holds the same keys, once each, in the order
// save() writes them, so a key added here must be added there too.
std::map<std::string, std::string> settings;
std::vector<std::string> order;

std::string trim(const std::string &s) {
    size_t a = s.find_first_not_of(" \t\r"), b = s.find_last_not_of(" \t\r");
    // Without the npos case, substr would throw on a blank or empty string. For " a b " a is 1 and
    // b is 3, which gives "a b".
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

void load(const std::string &path) {
    std::ifstream in(path.c_str());
    std::string line;
    while (std::getline(in, line)) {
        size_t eq = line.find('=');
        // A line without '=' is not remembered, so the next save() drops it from the file.
        if (eq == std::string::npos)
            continue;
        std::string key = trim(line.substr(0, eq));
        if (!settings.count(key))
            order.push_back(key);
        // A repeated key keeps its first place in the order but takes the last value.
        settings[key] = trim(line.substr(eq + 1));
    }
}

bool save(const std::string &path) {
    std::ofstream out(path.c_str(), std::ios::trunc);
    for (const std::string &k : order)
        out << k << " = " << settings[k] << "\n";
    return bool(out);
}

std::string dir_of_game() {
    char buf[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
    std::string s(buf, n);
    // The separator stays on, so callers append a bare file name.
    return s.substr(0, s.find_last_of("\\/") + 1);
}
} // namespace

extern "C" __declspec(dllexport) int Patch_Get(const char *key, char *out, int size) {
    auto it = settings.find(key);
    if (it == settings.end())
        return 0;
    // A value longer than the buffer is cut to size - 1 characters, and the result is still 1.
    std::snprintf(out, size, "%s", it->second.c_str());
    return 1;
}

extern "C" __declspec(dllexport) int Patch_SetNumber(const char *key, double v) {
    std::ostringstream s;
    s << v;
    if (!settings.count(key))
        order.push_back(key);
    settings[key] = s.str();
    // From the first call on, the file is written in key order, no longer in the order it was
    // read.
    std::sort(order.begin(), order.end());
    int n;
    std::istringstream(settings[key]) >> n;
    return save(dir_of_game() + "patch.cfg") ? n : -1;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH)
        load(dir_of_game() + "patch.cfg");
    return TRUE;
}
