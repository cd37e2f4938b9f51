// Stand-ins of KERNEL32.dll for the process and its surroundings: identity,
// version, command line, debug output and system messages.
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>
#include "loader/modules.h"
#include "windows/handles.h"
#include "windows/notices.h"
#include "windows/standin.h"
#include "windows/teb.h"
#include "codec/text_codec.h"

namespace pe {

namespace {

// Answers the process, thread, version and message calls that DLL code makes to KERNEL32;
// process_exports pairs each function with the name it is found under. Most answers are constants
// or come straight from the host system. The state kept between calls is one priority and the
// command line's string. A call that fails sets the last error and returns its failure value in
// one comma expression. Text crosses between the ANSI or wide form callers use and the harness's
// UTF-8 through the codec.
typedef int32_t BOOL;
typedef uint32_t DWORD;

uint32_t thread_id() { return uint32_t(syscall(SYS_gettid)); }

// ---- identity and the process's surroundings

DWORD WINAPI GetCurrentThreadId() { return thread_id(); }
DWORD WINAPI GetCurrentProcessId() { return DWORD(getpid()); }
uint32_t WINAPI GetCurrentProcess() { return CURRENT_PROCESS; }
uint32_t WINAPI GetCurrentThread() { return CURRENT_THREAD; }
// Only the calling thread exists, so every thread handle names a thread
// still running.
enum : DWORD { STILL_ACTIVE = 259 };
// Gate for the functions here that take a thread handle: it accepts the pseudo handle or a handle
// whose object is a RunningThread.
bool is_thread(uint32_t h) { return h == CURRENT_THREAD || object_as<RunningThread>(h); }
BOOL WINAPI GetExitCodeThread(uint32_t h, DWORD *code) {
    if (!is_thread(h))
        return set_last_error(ERROR_INVALID_HANDLE), 0;
    *code = STILL_ACTIVE;
    return 1;
}
// The thread's priority is kept and answered, though the one thread runs
// as it would at any priority.
enum : int32_t { PRIORITY_IDLE = -15, PRIORITY_TIME_CRITICAL = 15, PRIORITY_ERROR_RETURN = 0x7fffffff };
int32_t priority = 0; // THREAD_PRIORITY_NORMAL
int32_t WINAPI GetThreadPriority(uint32_t h) {
    // The error value lies outside the priorities that can be set, since 0 would read as the
    // normal one.
    if (!is_thread(h))
        return set_last_error(ERROR_INVALID_HANDLE), PRIORITY_ERROR_RETURN;
    return priority;
}
BOOL WINAPI SetThreadPriority(uint32_t h, int32_t value) {
    if (!is_thread(h))
        return set_last_error(ERROR_INVALID_HANDLE), 0;
    // Accepts -15, -2 to 2, and 15. A value such as 3 fails and leaves the stored priority as it
    // was.
    if (value != PRIORITY_IDLE && value != PRIORITY_TIME_CRITICAL && (value < -2 || value > 2))
        return set_last_error(ERROR_INVALID_PARAMETER), 0;
    priority = value;
    return 1;
}
BOOL WINAPI IsDebuggerPresent() { return 0; }

// Windows 7 SP1, build 7601.
DWORD WINAPI GetVersion() { return 7601u << 16 | 1u << 8 | 6u; }
// The five leading fields take 20 bytes, so the service pack text starts at offset 20.
struct VersionInfo {
    DWORD size, major, minor, build, platform;
};
BOOL WINAPI GetVersionExA(VersionInfo *v) {
    // 148 is those 20 bytes plus a text field of 128; a larger structure passes too.
    if (v->size < 148)
        return set_last_error(ERROR_INSUFFICIENT_BUFFER), 0; // OSVERSIONINFOA
    // Clears as far as the caller's own size reaches, so fields past the text read as 0. The size
    // itself is spared because the next statement reads it back.
    memset((char *)v + sizeof(DWORD), 0, v->size - sizeof(DWORD));
    *v = {v->size, 6, 1, 7601, 2};
    // 14 characters and their NUL.
    memcpy((char *)v + 20, "Service Pack 1", 15);
    return 1;
}

// The command line is the executable's path, quoted.
const char *WINAPI GetCommandLineA() {
    // Static, so that the returned pointer outlives the call.
    static std::string line;
    line = "\"" + ansi_of_utf8(executable_path()) + "\"";
    return line.c_str();
}
// Debug output: a notice, without the line end the text usually carries.
void debug_string(const Caller &c, std::string text) {
    // The line feed must go first for the carriage return before it to become the last character.
    // At most one line end is removed: "a\n\n" keeps one.
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    if (!text.empty() && text.back() == '\r')
        text.pop_back();
    Notice n = notice_of(Notice::DEBUG_STRING, c);
    n.text = text;
    notify(n);
}
void WINAPI OutputDebugStringA(const char *text) { debug_string(CALLER("OutputDebugStringA"), utf8_of_ansi(text)); }
void WINAPI OutputDebugStringW(const WCHAR *text) { debug_string(CALLER("OutputDebugStringW"), utf8_of_wide(text)); }

// FormatMessage for system errors: the texts of the errors the stand-ins set.
enum : DWORD { FM_ALLOCATE_BUFFER = 0x100, FM_FROM_SYSTEM = 0x1000 };
// Returns null for a code not in the table, which format_message reports as a message not found.
const char *system_message(DWORD code) {
    static const struct {
        DWORD code;
        const char *text;
    } messages[] = {
        {0, "The operation completed successfully."},
        {2, "The system cannot find the file specified."},
        {3, "The system cannot find the path specified."},
        {5, "Access is denied."},
        {6, "The handle is invalid."},
        {8, "Not enough memory resources are available to process this command."},
        {18, "There are no more files."},
        {24, "The program issued a command but the command length is incorrect."},
        {80, "The file exists."},
        {87, "The parameter is incorrect."},
        {112, "There is not enough space on the disk."},
        {122, "The data area passed to a system call is too small."},
        {123, "The filename, directory name, or volume label syntax is incorrect."},
        {126, "The specified module could not be found."},
        {127, "The specified procedure could not be found."},
        {145, "The directory is not empty."},
        {183, "Cannot create a file when that file already exists."},
        {203, "The system could not find the environment option that was entered."},
    };
    for (const auto &m : messages)
        if (m.code == code)
            return m.text;
    return nullptr;
}
// Returns the length in characters without the NUL, or 0 on failure.
template <class Char> DWORD format_message(DWORD flags, DWORD code, Char *buffer, DWORD size) {
    const char *text = (flags & FM_FROM_SYSTEM) ? system_message(code) : nullptr;
    if (!text)
        return set_last_error(ERROR_MR_MID_NOT_FOUND), 0;
    std::string line = std::string(text) + "\r\n";
    DWORD n = DWORD(line.size());
    Char *out = buffer;
    // With this flag, buffer is really the address of a pointer that receives the new block, and
    // size is the least number of characters to allocate. "Access is denied." gives n = 19 with
    // its line end, so size 0 allocates 20 characters and size 64 allocates 64.
    if (flags & FM_ALLOCATE_BUFFER) {
        out = (Char *)calloc(n + 1 > size ? n + 1 : size, sizeof(Char)); // freed with LocalFree
        *(Char **)buffer = out;
    } else if (n + 1 > size) {
        // Nothing is written to a buffer that is too small.
        return set_last_error(ERROR_INSUFFICIENT_BUFFER), 0;
    }
    // Runs to n inclusive to copy the NUL as well.
    for (DWORD i = 0; i <= n; ++i)
        out[i] = Char((unsigned char)line.c_str()[i]);
    return n;
}
// The source, language and insert arguments are ignored.
DWORD WINAPI FormatMessageA(DWORD flags, const void *, DWORD code, DWORD, char *buffer, DWORD size, void *) {
    return format_message(flags, code, buffer, size);
}

} // namespace

// The exported name is the function's own identifier, so renaming a function renames its export.
#define E(name) \
    { #name, (const void *)&name }

std::vector<Export> process_exports() {
    return {E(GetCurrentThreadId), E(GetCurrentProcessId), E(GetCurrentProcess), E(GetCurrentThread),
            E(GetExitCodeThread),  E(GetThreadPriority),   E(SetThreadPriority), E(IsDebuggerPresent),
            E(GetVersion),         E(GetVersionExA),       E(GetCommandLineA),   E(OutputDebugStringA),
            E(OutputDebugStringW), E(FormatMessageA)};
}

} // namespace pe
