// The message of a crash: "ORIGIN: crashed with signal N", and where qdsim
// knows what it was calling, " in PLACE".  The handler runs after a fault in
// DLL code that may have left the heap broken, so it formats nothing: every
// text it prints was made before the call, and it only writes them.
//
// The same places bound the time of a call into a DLL: the outermost
// CrashPlace arms a wall-clock timer, and a call still running when it
// fires ends qdsim as a crash does, with its own status.
//
// Faults are dispatched first through the thread's exception chain, as
// Windows does (windows/ntdll/dispatch.h): a provider's own handler may take its fault, and
// the module's guard around get and set takes any other fault of a provider.
// A script then plays on, the crash named all the same.
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/time.h>
#include <unistd.h>
#include <string>
#include <stdint.h>
#include "loader/loader.h"
#include "code_lines.h"
#include "crash.h"
#include "diagnose.h"
#include "exit_status.h"
#include "patch_loader.h"
#include "patch_output.h"
#include "transcript.h"
#include "windows/ntdll/dispatch.h"

namespace qdsim {

namespace {

char origin[512] = "qdsim";
const CrashPlace *volatile innermost;
double limit_seconds = DEFAULT_TIME_LIMIT;
char limit_text[32]; // " 5 seconds", made when the limit is set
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

void put_number(unsigned v) {
    char digits[12];
    size_t n = sizeof digits;
    do
        digits[--n] = char('0' + v % 10);
    while ((v /= 10) && n);
    put(digits + n, sizeof digits - n);
}

// " in PLACE", " in NAME's DllMain" or " while loading FILE".
void put_place() {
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
}

void put_hex(uint32_t v) {
    char digits[8];
    int n = 8;
    do
        digits[--n] = "0123456789abcdef"[v & 15];
    while ((v >>= 4) && n);
    put("0x");
    put(digits + n, size_t(8 - n));
}

// " at my_patch.dll+0x1234 in get_fields+0x12 (my_patch.c:42)": where in a
// patch the fault was, as far as its symbols and line table tell.
void put_code_line(uint32_t address) {
    CodeLine where;
    if (!code_line(address, where))
        return;
    put(" at ");
    put(where.dll);
    put("+");
    put_hex(where.dll_offset);
    if (where.function) {
        put(" in ");
        put(where.function);
        if (where.function_offset) {
            put("+");
            put_hex(where.function_offset);
        }
    }
    if (where.file) {
        put(" (");
        put(where.file);
        put(":");
        put_number(where.line);
        put(")");
    }
}

// "ORIGIN: crashed with signal N[ in PLACE][ at DLL+OFFSET...]" on stderr; an exception that
// code raised (RaiseException, signal 0) is "raised exception 0xCODE".
void name_crash(int signal, uint32_t code, uint32_t address) {
    put(origin);
    if (code == nt::STATUS_STACK_OVERFLOW) {
        put(": ran out of stack (stack overflow: an endless recursion?)");
    } else if (signal) {
        put(": crashed with signal ");
        put_number(unsigned(signal));
    } else {
        char digits[8];
        for (int i = 7; i >= 0; i--, code >>= 4)
            digits[i] = "0123456789abcdef"[code & 15];
        put(": raised exception 0x");
        put(digits, sizeof digits);
    }
    put_place();
    put_code_line(address);
    put("\n");
}

void crashed(int signal, uint32_t code, uint32_t address) {
    fflush(stdout); // the transcript up to the line that crashed
    spill_patch_output();
    name_crash(signal, code, address);
    _exit(EXIT_CRASHED);
}

void timed_out(int) {
    // The transcript up to the line, unless the call was stopped inside a
    // write to stdout (a provider printing in an endless loop): waiting for
    // that lock would hang qdsim in turn.
    if (ftrylockfile(stdout) == 0) {
        fflush_unlocked(stdout);
        funlockfile(stdout);
    }
    put(origin);
    put(": no answer within");
    put(limit_text);
    put_place();
    put(": a call into a DLL must return at once, as the game waits for it "
        "(an endless loop or a wait that never ends?)\n");
    _exit(EXIT_TIME_LIMIT);
}

void arm(double seconds) {
    itimerval t = {};
    t.it_value.tv_sec = time_t(seconds);
    t.it_value.tv_usec = suseconds_t((seconds - double(t.it_value.tv_sec)) * 1e6);
    setitimer(ITIMER_REAL, &t, nullptr);
}

void dispatched(const nt::Dispatch &d) {
    if (!d.handler)
        crashed(d.signal, d.record.code, d.record.address);
    const pe::Module *taker = pe::module_at((const void *)d.handler);
    if (!taker || taker != module()) // a provider's own handler took its own fault
        return;
    if (!play_on)
        crashed(d.signal, d.record.code, d.record.address);
    fflush(stdout);
    name_crash(d.signal, d.record.code, d.record.address);
    // Where it faulted, as the DLL and the offset in its image (what a map
    // file names), which the DLL's load address does not change.
    char at[160];
    if (const pe::Module *m = pe::module_at((const void *)d.record.address))
        snprintf(at, sizeof at, "%s+0x%x", dll_name(m).c_str(), d.record.address - uint32_t(uintptr_t(pe::handle(m))));
    else
        snprintf(at, sizeof at, "0x%08x", d.record.address);
    char what[64];
    if (d.record.code == nt::STATUS_STACK_OVERFLOW)
        snprintf(what, sizeof what, "ran out of stack (stack overflow)");
    else if (d.signal)
        snprintf(what, sizeof what, "crashed with signal %d", d.signal);
    else
        snprintf(what, sizeof what, "raised exception 0x%08x", d.record.code);
    if (innermost)
        event("fault: %s %s at %s; tarvel_options.vrx resumes after the call and calls this registration no more",
              innermost->text, what, at);
    // What qdsim was calling inside the guarded call is left for good; the
    // time limit of the outermost call goes with it.
    while (innermost && uintptr_t(innermost) < d.resume_esp) {
        if (!innermost->outer && limit_seconds > 0)
            arm(0);
        innermost = innermost->outer;
    }
    recovered++;
}

} // namespace

void aborted(const char *dll) {
    fflush(stdout);
    put(origin);
    put(": ");
    put(dll);
    put(" called abort()");
    put_place();
    put(": its C runtime ends the game here; a mingw build does this for a C++ exception that leaves the "
        "DLL's code (\"terminate called after throwing ...\" above): it never reaches the exception chain, so no "
        "guard outside the DLL can catch it; catch it inside the callback (try { ... } catch (...) { ... })\n");
    _exit(EXIT_CRASHED);
}

CrashPlace::CrashPlace(const char *format, ...) : loading(false), outer(innermost) {
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    enter();
}

CrashPlace::CrashPlace(Loading, const std::string &file) : loading(true), outer(innermost) {
    snprintf(text, sizeof text, "%s", file.c_str());
    enter();
}

// Only the outermost call is timed: a call it makes (a registration from
// an export) is part of it.
void CrashPlace::enter() {
    innermost = this;
    if (!outer && limit_seconds > 0)
        arm(limit_seconds);
}

CrashPlace::~CrashPlace() {
    if (!outer && limit_seconds > 0)
        arm(0);
    innermost = outer;
    if (!outer)
        show_patch_output(text);
}

void set_time_limit(double seconds) { limit_seconds = seconds; }

void set_crash_origin(const std::string &text) { snprintf(origin, sizeof origin, "%s", text.c_str()); }

void catch_crashes() {
    snprintf(limit_text, sizeof limit_text, " %g second%s", limit_seconds, limit_seconds == 1 ? "" : "s");
    struct sigaction alarm = {};
    alarm.sa_handler = timed_out;
    sigaction(SIGALRM, &alarm, nullptr);
    nt::install_seh(dispatched);
}

void play_on_after_guarded_faults() { play_on = true; }

int guarded_faults() { return recovered; }

} // namespace qdsim
