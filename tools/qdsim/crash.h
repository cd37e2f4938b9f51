// Declarations of crash.cpp: the message of a crash.
#pragma once
#include <stdint.h>
#include <string>

namespace qdsim {

// From now on a fault (SIGSEGV, SIGBUS, SIGILL, SIGFPE) prints "ORIGIN:
// crashed with signal N", with the innermost CrashPlace, and exits with 3;
// a call into a DLL that runs past the time limit prints "ORIGIN: no answer
// within N seconds" with its CrashPlace, and exits with EXIT_TIME_LIMIT.
void catch_crashes();
// Seconds a call into a DLL may take (0: no limit); set before catch_crashes.
const double DEFAULT_TIME_LIMIT = 5;
void set_time_limit(double seconds);
// From now on a provider's fault that the module's guard takes is named as a
// crash (on stderr, and as a "fault:" line in the transcript) and the script
// plays on; without this call it ends qdsim as any crash does (--check).
void play_on_after_guarded_faults();
// How many such faults there were: the script's exit status is then 3.
int guarded_faults();
// DLL code called msvcrt's abort: "ORIGIN: DLL called abort[ in PLACE]: ..."
// with what ends a mingw build that way, and exit with 3.
[[noreturn]] void aborted(const char *dll);
// ORIGIN: "SCRIPT:LINE", or what --check is doing.
void set_crash_origin(const std::string &text);
// What qdsim is calling while one lives: a crash is " in TEXT"
// ("my_patch.dll!MyPatch_Register").  Made before the call, so that the
// handler only writes it.
struct CrashPlace {
    CrashPlace(const char *format, ...) __attribute__((format(printf, 2, 3)));
    // Loading FILE: " in NAME's DllMain" while a DLL's entry point runs,
    // else " while loading FILE".
    enum Loading { LOADING };
    CrashPlace(Loading, const std::string &file);
    ~CrashPlace();
    void enter();
    CrashPlace(const CrashPlace &) = delete;
    CrashPlace &operator=(const CrashPlace &) = delete;
    char text[256];
    bool loading;
    const CrashPlace *outer;
};

} // namespace qdsim
