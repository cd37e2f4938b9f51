// The message of a crash: "ORIGIN: crashed with signal N", and where qdsim
// knows what it was calling, " in PLACE".  The handler runs after a fault in
// DLL code that may have left the heap broken, so it formats nothing: every
// text it prints was made before the call, and it only writes them.
//
// Faults are dispatched first through the thread's exception chain, as
// Windows does (sim/seh.h): a provider's own handler may take its fault, and
// the module's guard around get and set takes any other fault of a provider.
// A script then plays on, the crash named all the same.
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>
#include "loader.h"
#include "qdsim.h"
#include "sim/seh.h"

namespace qdsim {

namespace {

char origin[512] = "qdsim";
const CrashPlace *volatile innermost;
bool play_on;
int recovered;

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

// "ORIGIN: crashed with signal N[ in PLACE]" on stderr; an exception that
// code raised (RaiseException, signal 0) is "raised exception 0xCODE".
void name_crash(int signal, uint32_t code = 0) {
    put(origin);
    char digits[12];
    size_t n = sizeof digits;
    unsigned v = unsigned(signal);
    if (signal) {
        put(": crashed with signal ");
        do
            digits[--n] = char('0' + v % 10);
        while ((v /= 10) && n);
    } else {
        put(": raised exception 0x");
        for (int i = 0; i < 8; i++, code >>= 4)
            digits[--n] = "0123456789abcdef"[code & 15];
    }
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
}

void crashed(int signal, uint32_t code = 0) {
    fflush(stdout); // the transcript up to the line that crashed
    name_crash(signal, code);
    _exit(3);
}

void dispatched(const sim::Dispatch &d) {
    if (!d.handler)
        crashed(d.signal, d.record.code);
    const pe::Module *taker = pe::module_at((const void *)d.handler);
    if (!taker || taker != module()) // a provider's own handler took its own fault
        return;
    if (!play_on)
        crashed(d.signal, d.record.code);
    fflush(stdout);
    name_crash(d.signal, d.record.code);
    // Where it faulted, as the DLL and the offset in its image (what a map
    // file names), which the DLL's load address does not change.
    char at[160];
    if (const pe::Module *m = pe::module_at((const void *)d.record.address))
        snprintf(at, sizeof at, "%s+0x%x", dll_name(m).c_str(), d.record.address - uint32_t(uintptr_t(pe::handle(m))));
    else
        snprintf(at, sizeof at, "0x%08x", d.record.address);
    char what[40];
    if (d.signal)
        snprintf(what, sizeof what, "crashed with signal %d", d.signal);
    else
        snprintf(what, sizeof what, "raised exception 0x%08x", d.record.code);
    if (innermost)
        event("fault: %s %s at %s; tarvel_options.vrx resumes after the call and calls this registration no more",
              innermost->text, what, at);
    // What qdsim was calling inside the guarded call is left for good.
    while (innermost && uintptr_t(innermost) < d.resume_esp)
        innermost = innermost->outer;
    recovered++;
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

void catch_crashes() { sim::install_seh(dispatched); }

void play_on_after_guarded_faults() { play_on = true; }

int guarded_faults() { return recovered; }

} // namespace qdsim
