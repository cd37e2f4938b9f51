// runtime_provider.cpp - a C++ patch linked as g++ links by default, against
// the compiler's shared runtime DLLs, which the game's folder does not have.
#include <string>

static std::string greeting;

extern "C" __declspec(dllexport) int Runtime_Register(void) {
    try {
        greeting = std::string("hello, ") + "game";
    } catch (...) {
        return 0;
    }
    return int(greeting.size());
}
