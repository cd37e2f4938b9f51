// ini_provider.cpp - the end-to-end tests' C++ provider, written as patches
// are: its settings live in an ini file beside the game, read and written
// with the private profile functions; a log file beside it, kept with the
// C++ streams, counts the saves; paths are built with std::string; the C++
// runtime is linked in statically.
#include <windows.h>

#include <fstream>
#include <string>

#include "qd_options.h"

namespace {

HMODULE self;

// "C:\Game\ini_provider.dll" -> "C:\Game\ini_provider" + extension.
std::string beside_dll(const char *extension) {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(self, path, sizeof path);
    std::string file(path, n);
    return file.substr(0, file.find_last_of('.')) + extension;
}

const char *const off_on[] = {"Off", "On"};
const QdOptionsField fields[] = {
    {"Name", "The name the patch greets.", 0, nullptr, 0},
    {"Mode", "Whether the patch is on.", 2, off_on, 0},
    {"Saves", "How often a setting was saved.", 0, nullptr, 0},
};

int saves() {
    std::ifstream log(beside_dll(".log"));
    int count = 0;
    for (std::string line; std::getline(log, line);)
        if (line.compare(0, 5, "save ") == 0)
            ++count;
    return count;
}

int QD_CDECL get(qd_int32 field, QdOptionsValue *value) {
    std::string ini = beside_dll(".ini");
    if (field == 0)
        GetPrivateProfileStringA("General", "Name", "nobody", value->text, sizeof value->text, ini.c_str());
    else if (field == 1)
        value->choice = (qd_int32)GetPrivateProfileIntA("General", "Mode", 0, ini.c_str());
    else
        lstrcpynA(value->text, std::to_string(saves()).c_str(), sizeof value->text);
    return 0;
}

qd_int32 QD_CDECL set(qd_int32 field, qd_int32 choice, const char *text) {
    std::string ini = beside_dll(".ini");
    std::string value = field == 0 ? std::string(text ? text : "") : std::to_string(choice);
    if (field == 2 || !WritePrivateProfileStringA("General", field == 0 ? "Name" : "Mode", value.c_str(), ini.c_str()))
        return QD_SET_INVALID;
    std::ofstream log(beside_dll(".log"), std::ios::app);
    log << "save " << fields[field].name << " " << value << "\n";
    return QD_SET_SAVED;
}

const QdOptionsPage page = {"ini", "Ini provider", "Settings kept in an ini file.", 3, fields, get, set};

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH)
        self = instance;
    return TRUE;
}

extern "C" __declspec(dllexport) int QD_CDECL IniProvider_Register() {
    OutputDebugStringA(("ini_provider: settings in " + beside_dll(".ini") + "\n").c_str());
    HMODULE tarvel = GetModuleHandleA("tarvel_options.vrx");
    QdOptionsRegisterFn reg =
        tarvel ? (QdOptionsRegisterFn)(void *)GetProcAddress(tarvel, "QdOptions_Register") : nullptr;
    return reg ? reg(QD_OPTIONS_VERSION, &page) : 0;
}

// Two slips an author makes: an ini file named without its folder, which
// Windows looks for in its own directory, and asking the player.
extern "C" __declspec(dllexport) int QD_CDECL IniProvider_Slips() {
    char name[32];
    GetPrivateProfileStringA("General", "Name", "", name, sizeof name, "ini_provider.ini");
    return MessageBoxA(nullptr, "Reset every setting?", "Ini provider", MB_OKCANCEL | MB_DEFBUTTON2);
}
