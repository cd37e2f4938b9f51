// The message of a crash: "ORIGIN: crashed with signal N", and where qdsim
// knows what it was calling, " in PLACE".  The handler runs after a fault in
// DLL code that may have left the heap broken, so it formats nothing: every
// text it prints was made before the call, and it only writes them.
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>
#include "loader.h"
#include "qdsim.h"

namespace qdsim {

namespace {

char origin[512] = "qdsim";
const CrashPlace *volatile innermost;

void put(const char *text, size_t length) {
    while (length) {
        ssize_t n = write(2, text, length);
        if (n <= 0)
            return;
        text += n;
        length -= size_t(n);
    }
}

void put(const char *text) { put(text, strlen(text)); }

// The DLL whose entry point runs, by its file name alone.
void put_entry_point_dll(const pe::Module *m) {
    const char *path = pe::path(m).c_str();
    const char *name = path;
    for (const char *p = path; *p; p++)
        if (*p == '\\' || *p == '/')
            name = p + 1;
    put(name);
}

void crashed(int signal) {
    fflush(stdout); // the transcript up to the line that crashed
    put(origin);
    put(": crashed with signal ");
    char digits[12];
    size_t n = sizeof digits;
    unsigned v = unsigned(signal);
    do
        digits[--n] = char('0' + v % 10);
    while ((v /= 10) && n);
    put(digits + n, sizeof digits - n);
    if (innermost && innermost->loading) {
        // Loading maps and binds the DLL, then runs its entry point.
        if (const pe::Module *m = pe::entry_point_running()) {
            put(" in ");
            put_entry_point_dll(m);
            put("'s DllMain");
        } else {
            put(" while loading ");
            put(innermost->text);
        }
    } else if (innermost) {
        put(" in ");
        put(innermost->text);
    }
    put("\n");
    _exit(EXIT_CRASHED);
}

} // namespace

CrashPlace::CrashPlace(const char *format, ...) : loading(false), outer(innermost) {
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    innermost = this;
}

CrashPlace::CrashPlace(Loading, const std::string &file) : loading(true), outer(innermost) {
    snprintf(text, sizeof text, "%s", file.c_str());
    innermost = this;
}

CrashPlace::~CrashPlace() { innermost = outer; }

void set_crash_origin(const std::string &text) { snprintf(origin, sizeof origin, "%s", text.c_str()); }

void catch_crashes() {
    signal(SIGSEGV, crashed);
    signal(SIGBUS, crashed);
    signal(SIGILL, crashed);
    signal(SIGFPE, crashed);
}

} // namespace qdsim
