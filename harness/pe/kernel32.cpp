// Stand-ins of KERNEL32.dll: what mingw's start-up and the DLLs under test
// call, with the behaviour and error codes of Windows for the cases they use.
#include <sched.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>
#include <algorithm>
#include "internal.h"

namespace pe {

namespace {

typedef int32_t BOOL;
typedef uint32_t DWORD;

uint32_t &teb_word(uint32_t offset) { return *(uint32_t *)(teb_block() + offset); }

uint32_t thread_id() { return uint32_t(syscall(SYS_gettid)); }

// ---- errors

DWORD WINAPI GetLastError() { return teb_word(TEB_LAST_ERROR); }
void WINAPI SetLastError(DWORD code) { set_last_error(code); }

// ---- critical sections: a recursive lock owned by a thread id

struct CriticalSection {
    void *debug_info;
    int32_t lock_count;
    int32_t recursion_count;
    uint32_t owning_thread;
    void *lock_semaphore;
    uint32_t spin_count;
};
static_assert(sizeof(CriticalSection) == 24, "CRITICAL_SECTION");

void WINAPI InitializeCriticalSection(CriticalSection *cs) {
    memset(cs, 0, sizeof *cs);
    cs->lock_count = -1;
}
BOOL WINAPI InitializeCriticalSectionAndSpinCount(CriticalSection *cs, DWORD spin) {
    InitializeCriticalSection(cs);
    cs->spin_count = spin;
    return 1;
}
void WINAPI DeleteCriticalSection(CriticalSection *cs) { memset(cs, 0, sizeof *cs); }

BOOL WINAPI TryEnterCriticalSection(CriticalSection *cs) {
    uint32_t self = thread_id(), free_ = 0;
    if (__atomic_load_n(&cs->owning_thread, __ATOMIC_ACQUIRE) == self) {
        ++cs->recursion_count;
        return 1;
    }
    if (!__atomic_compare_exchange_n(&cs->owning_thread, &free_, self, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED))
        return 0;
    cs->recursion_count = 1;
    cs->lock_count = 0;
    return 1;
}
void WINAPI EnterCriticalSection(CriticalSection *cs) {
    while (!TryEnterCriticalSection(cs)) sched_yield();
}
void WINAPI LeaveCriticalSection(CriticalSection *cs) {
    if (cs->owning_thread != thread_id() || cs->recursion_count <= 0) return;
    if (--cs->recursion_count == 0) {
        cs->lock_count = -1;
        __atomic_store_n(&cs->owning_thread, 0u, __ATOMIC_RELEASE);
    }
}

// ---- thread-local slots, kept in the TEB as Windows keeps them

bool slot_used[TLS_SLOT_COUNT];
void *&slot(DWORD index) { return ((void **)(teb_block() + TEB_TLS_SLOTS))[index]; }

DWORD WINAPI TlsAlloc() {
    for (DWORD i = 0; i < TLS_SLOT_COUNT; ++i)
        if (!slot_used[i]) {
            slot_used[i] = true;
            slot(i) = nullptr;
            return i;
        }
    return 0xffffffff; // TLS_OUT_OF_INDEXES
}
BOOL WINAPI TlsFree(DWORD index) {
    if (index >= TLS_SLOT_COUNT || !slot_used[index]) return set_last_error(ERROR_INVALID_PARAMETER), 0;
    slot_used[index] = false;
    slot(index) = nullptr;
    return 1;
}
void *WINAPI TlsGetValue(DWORD index) {
    if (index >= TLS_SLOT_COUNT) return set_last_error(ERROR_INVALID_PARAMETER), nullptr;
    set_last_error(0); // callers tell a stored null from a failure by the last error
    return slot(index);
}
BOOL WINAPI TlsSetValue(DWORD index, void *value) {
    if (index >= TLS_SLOT_COUNT) return set_last_error(ERROR_INVALID_PARAMETER), 0;
    slot(index) = value;
    return 1;
}

// ---- modules

std::string narrow(const WCHAR *w) {
    std::string s;
    for (; *w; ++w) s += *w < 0x80 ? char(*w) : '?';
    return s;
}

void *WINAPI GetModuleHandleA(const char *name) {
    if (!name) return executable_handle();
    Module *m = find_module(name);
    if (!m) set_last_error(ERROR_MOD_NOT_FOUND);
    return m ? m->base : nullptr;
}
void *WINAPI GetModuleHandleW(const WCHAR *name) {
    return name ? GetModuleHandleA(narrow(name).c_str()) : executable_handle();
}
// Only modules already in the process are "loaded"; nothing is read from disk.
void *WINAPI LoadLibraryA(const char *name) { return GetModuleHandleA(name); }
void *WINAPI LoadLibraryW(const WCHAR *name) { return GetModuleHandleW(name); }
BOOL WINAPI DisableThreadLibraryCalls(void *module) { return module_by_handle(module) ? 1 : 0; }
BOOL WINAPI FreeLibrary(void *module) {
    if (!module_by_handle(module)) return set_last_error(ERROR_INVALID_HANDLE), 0;
    return 1; // modules stay for the life of the process
}

void *WINAPI GetProcAddress(void *module, const char *name) {
    Module *m = module_by_handle(module);
    if (!m) return set_last_error(ERROR_INVALID_HANDLE), nullptr;
    void *p = uintptr_t(name) < 0x10000 ? export_by_ordinal(m, uint32_t(uintptr_t(name))) : linked_export(m, name);
    if (!p) set_last_error(ERROR_PROC_NOT_FOUND);
    return p;
}

// As Windows Vista and later: a path that does not fit is cut to size - 1
// characters and terminated, and the result is size.
DWORD WINAPI GetModuleFileNameA(void *module, char *buffer, DWORD size) {
    const std::string *path = &executable_path();
    if (module) {
        Module *m = module_by_handle(module);
        if (!m) return set_last_error(ERROR_MOD_NOT_FOUND), 0;
        path = &m->path;
    }
    if (!size) return set_last_error(ERROR_INSUFFICIENT_BUFFER), 0;
    DWORD n = DWORD(path->size());
    if (n < size) {
        memcpy(buffer, path->c_str(), n + 1);
        set_last_error(0);
        return n;
    }
    memcpy(buffer, path->c_str(), size - 1);
    buffer[size - 1] = 0;
    set_last_error(ERROR_INSUFFICIENT_BUFFER);
    return size;
}

DWORD WINAPI GetModuleFileNameW(void *module, WCHAR *buffer, DWORD size) {
    std::vector<char> narrow_name(size + 1);
    DWORD n = GetModuleFileNameA(module, narrow_name.data(), size);
    if (size) {
        std::u16string wide = wide_of_utf8(utf8_of_ansi(narrow_name.data()));
        for (DWORD i = 0; i < size && i <= wide.size(); ++i) buffer[i] = i < wide.size() ? wide[i] : 0;
    }
    return n;
}

// By name, as GetModuleHandle, or with FROM_ADDRESS (4) the module whose
// image holds the address.  Modules are never unloaded, so the reference
// count flags change nothing.
BOOL module_handle_ex(DWORD flags, const void *name_or_address, bool wide, void **out) {
    if (!out) return set_last_error(ERROR_INVALID_PARAMETER), 0;
    *out = nullptr;
    if (flags & 4) {
        uint32_t a = uint32_t(uintptr_t(name_or_address));
        for (Module *m : modules())
            if (m->image && a - uint32_t(uintptr_t(m->base)) < m->size) return *out = m->base, 1;
        return set_last_error(ERROR_MOD_NOT_FOUND), 0;
    }
    *out = wide ? GetModuleHandleW((const WCHAR *)name_or_address) : GetModuleHandleA((const char *)name_or_address);
    return *out != nullptr;
}
BOOL WINAPI GetModuleHandleExA(DWORD flags, const char *name, void **out) { return module_handle_ex(flags, name, false, out); }
BOOL WINAPI GetModuleHandleExW(DWORD flags, const WCHAR *name, void **out) { return module_handle_ex(flags, name, true, out); }

// ---- virtual memory: everything is mapped readable, writable and executable

enum : DWORD {
    MEM_COMMIT = 0x1000, MEM_RESERVE = 0x2000, MEM_DECOMMIT = 0x4000, MEM_RELEASE = 0x8000,
    MEM_FREE = 0x10000, MEM_PRIVATE = 0x20000, MEM_IMAGE = 0x1000000, PAGE_EXECUTE_READWRITE = 0x40,
};

struct Block {
    uint32_t base, size;
};
std::vector<Block> blocks;

uint32_t page_down(uint32_t a) { return a & ~4095u; }
uint32_t page_up(uint32_t a) { return (a + 4095u) & ~4095u; }

const Block *block_at(uint32_t address) {
    for (const Block &b : blocks)
        if (address - b.base < b.size) return &b;
    return nullptr;
}

void *WINAPI VirtualAlloc(void *address, uint32_t size, DWORD type, DWORD) {
    note_allocation(uint32_t(uintptr_t(__builtin_return_address(0))));
    if (!size || !(type & (MEM_COMMIT | MEM_RESERVE))) return set_last_error(ERROR_INVALID_PARAMETER), nullptr;
    uint32_t want = page_down(uint32_t(uintptr_t(address)));
    if (address && !(type & MEM_RESERVE)) { // commit inside a reservation: already backed
        const Block *b = block_at(want);
        if (!b || want + size > b->base + b->size) return set_last_error(ERROR_INVALID_ADDRESS), nullptr;
        return (void *)uintptr_t(want);
    }
    uint32_t length = page_up(uint32_t(uintptr_t(address)) + size) - want;
    void *p = mmap((void *)uintptr_t(want), length, PROT_READ | PROT_WRITE | PROT_EXEC,
                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return set_last_error(ERROR_NOT_ENOUGH_MEMORY), nullptr;
    if (address && uintptr_t(p) != want) {
        munmap(p, length);
        return set_last_error(ERROR_INVALID_ADDRESS), nullptr;
    }
    blocks.push_back({uint32_t(uintptr_t(p)), length});
    return p;
}

BOOL WINAPI VirtualFree(void *address, uint32_t size, DWORD type) {
    uint32_t a = uint32_t(uintptr_t(address));
    const Block *b = block_at(a);
    if (type == MEM_RELEASE) {
        if (size || !b || b->base != a) return set_last_error(ERROR_INVALID_PARAMETER), 0;
        munmap(address, b->size);
        blocks.erase(blocks.begin() + (b - blocks.data()));
        return 1;
    }
    if (type == MEM_DECOMMIT && b) return 1; // pages stay mapped
    return set_last_error(ERROR_INVALID_PARAMETER), 0;
}

// Protection does not change; the old protection is what VirtualQuery reports.
BOOL WINAPI VirtualProtect(void *, uint32_t, DWORD, DWORD *old) {
    if (!old) return set_last_error(ERROR_INVALID_PARAMETER), 0; // Windows demands it
    *old = PAGE_EXECUTE_READWRITE;
    return 1;
}

struct MemoryInfo {
    uint32_t base, allocation_base, allocation_protect, region_size, state, protect, type;
};
static_assert(sizeof(MemoryInfo) == 28, "MEMORY_BASIC_INFORMATION");

// Images and VirtualAlloc blocks are reported as such; any other address as
// one committed private page, which is all the start-up code asks about.
uint32_t WINAPI VirtualQuery(const void *address, MemoryInfo *info, uint32_t length) {
    if (length < sizeof *info) return set_last_error(ERROR_INSUFFICIENT_BUFFER), 0;
    uint32_t a = uint32_t(uintptr_t(address)), page = page_down(a);
    MemoryInfo mi = {page, page, PAGE_EXECUTE_READWRITE, 4096, MEM_COMMIT, PAGE_EXECUTE_READWRITE, MEM_PRIVATE};
    for (const Module *m : modules())
        if (m->image && a - uint32_t(uintptr_t(m->base)) < m->size) {
            mi.allocation_base = uint32_t(uintptr_t(m->base));
            mi.region_size = mi.allocation_base + m->size - page;
            mi.type = MEM_IMAGE;
        }
    if (const Block *b = block_at(a)) {
        mi.allocation_base = b->base;
        mi.region_size = b->base + b->size - page;
    }
    *info = mi;
    return sizeof *info;
}

BOOL WINAPI FlushInstructionCache(void *, const void *, uint32_t) { return 1; }

// ---- identity and the process's surroundings

DWORD WINAPI GetCurrentThreadId() { return thread_id(); }
DWORD WINAPI GetCurrentProcessId() { return DWORD(getpid()); }
void *WINAPI GetCurrentProcess() { return (void *)uintptr_t(-1); } // the pseudo handle
void *WINAPI GetCurrentThread() { return (void *)uintptr_t(-2); }
BOOL WINAPI IsDebuggerPresent() { return 0; }
BOOL WINAPI IsProcessorFeaturePresent(DWORD feature) {
    return feature <= 10; // up to SSE2 and RDTSC; nothing newer is promised
}

// Windows 7 SP1, build 7601.
DWORD WINAPI GetVersion() { return 7601u << 16 | 1u << 8 | 6u; }
struct VersionInfo {
    DWORD size, major, minor, build, platform;
};
BOOL WINAPI GetVersionExA(VersionInfo *v) {
    if (v->size < 148) return set_last_error(ERROR_INSUFFICIENT_BUFFER), 0; // OSVERSIONINFOA
    memset((char *)v + sizeof(DWORD), 0, v->size - sizeof(DWORD));
    *v = {v->size, 6, 1, 7601, 2};
    memcpy((char *)v + 20, "Service Pack 1", 15);
    return 1;
}
BOOL WINAPI GetVersionExW(VersionInfo *v) {
    if (v->size < 276) return set_last_error(ERROR_INSUFFICIENT_BUFFER), 0; // OSVERSIONINFOW
    memset((char *)v + sizeof(DWORD), 0, v->size - sizeof(DWORD));
    *v = {v->size, 6, 1, 7601, 2};
    const char sp[] = "Service Pack 1";
    for (size_t i = 0; sp[i]; ++i) ((WCHAR *)((char *)v + 20))[i] = WCHAR(sp[i]);
    return 1;
}

// The command line is the executable's path, quoted.
const char *WINAPI GetCommandLineA() {
    static std::string line;
    line = "\"" + ansi_of_utf8(executable_path()) + "\"";
    return line.c_str();
}
const WCHAR *WINAPI GetCommandLineW() {
    static std::u16string line;
    line = u"\"" + wide_of_utf8(executable_path()) + u"\"";
    return (const WCHAR *)line.c_str();
}
// The game's environment is not the host's: no variable is set.
DWORD WINAPI GetEnvironmentVariableA(const char *, char *buffer, DWORD size) {
    if (buffer && size) buffer[0] = 0;
    return set_last_error(ERROR_ENVVAR_NOT_FOUND), 0;
}
DWORD WINAPI GetEnvironmentVariableW(const WCHAR *, WCHAR *buffer, DWORD size) {
    if (buffer && size) buffer[0] = 0;
    return set_last_error(ERROR_ENVVAR_NOT_FOUND), 0;
}

// Debug output: a notice, without the line end the text usually carries.
void debug_string(const Caller &c, std::string text) {
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (!text.empty() && text.back() == '\r') text.pop_back();
    Notice n = notice_of(Notice::DEBUG_STRING, c);
    n.text = text;
    notify(n);
}
void WINAPI OutputDebugStringA(const char *text) { debug_string(CALLER("OutputDebugStringA"), utf8_of_ansi(text)); }
void WINAPI OutputDebugStringW(const WCHAR *text) { debug_string(CALLER("OutputDebugStringW"), utf8_of_wide(text)); }

// FormatMessage for system errors: the texts of the errors the stand-ins set.
enum : DWORD { FM_ALLOCATE_BUFFER = 0x100, FM_FROM_SYSTEM = 0x1000 };
const char *system_message(DWORD code) {
    static const struct {
        DWORD code;
        const char *text;
    } messages[] = {
        {0, "The operation completed successfully."}, {2, "The system cannot find the file specified."},
        {3, "The system cannot find the path specified."}, {5, "Access is denied."}, {6, "The handle is invalid."},
        {8, "Not enough memory resources are available to process this command."},
        {18, "There are no more files."}, {80, "The file exists."}, {87, "The parameter is incorrect."},
        {112, "There is not enough space on the disk."}, {122, "The data area passed to a system call is too small."},
        {123, "The filename, directory name, or volume label syntax is incorrect."},
        {126, "The specified module could not be found."}, {127, "The specified procedure could not be found."},
        {145, "The directory is not empty."}, {183, "Cannot create a file when that file already exists."},
        {203, "The system could not find the environment option that was entered."},
    };
    for (const auto &m : messages)
        if (m.code == code) return m.text;
    return nullptr;
}
template <class Char> DWORD format_message(DWORD flags, DWORD code, Char *buffer, DWORD size) {
    const char *text = (flags & FM_FROM_SYSTEM) ? system_message(code) : nullptr;
    if (!text) return set_last_error(ERROR_MR_MID_NOT_FOUND), 0;
    std::string line = std::string(text) + "\r\n";
    DWORD n = DWORD(line.size());
    Char *out = buffer;
    if (flags & FM_ALLOCATE_BUFFER) {
        out = (Char *)calloc(n + 1 > size ? n + 1 : size, sizeof(Char)); // freed with LocalFree
        *(Char **)buffer = out;
    } else if (n + 1 > size) {
        return set_last_error(ERROR_INSUFFICIENT_BUFFER), 0;
    }
    for (DWORD i = 0; i <= n; ++i) out[i] = Char((unsigned char)line.c_str()[i]);
    return n;
}
DWORD WINAPI FormatMessageA(DWORD flags, const void *, DWORD code, DWORD, char *buffer, DWORD size, void *) {
    return format_message(flags, code, buffer, size);
}
DWORD WINAPI FormatMessageW(DWORD flags, const void *, DWORD code, DWORD, WCHAR *buffer, DWORD size, void *) {
    return format_message(flags, code, buffer, size);
}

// ---- lstr functions: the strings of the Windows API

int WINAPI lstrlenA(const char *s) { return s ? int(strlen(s)) : 0; }
int WINAPI lstrlenW(const WCHAR *s) {
    int n = 0;
    while (s && s[n]) ++n;
    return n;
}
char *WINAPI lstrcpyA(char *d, const char *s) { return strcpy(d, s); }
char *WINAPI lstrcatA(char *d, const char *s) { return strcat(d, s); }
char *WINAPI lstrcpynA(char *d, const char *s, int n) {
    if (n <= 0) return d;
    strncpy(d, s, size_t(n - 1));
    d[n - 1] = 0;
    return d;
}
WCHAR *WINAPI lstrcpyW(WCHAR *d, const WCHAR *s) {
    for (int i = 0;; ++i)
        if (!(d[i] = s[i])) return d;
}
WCHAR *WINAPI lstrcatW(WCHAR *d, const WCHAR *s) { return lstrcpyW(d + lstrlenW(d), s), d; }
WCHAR *WINAPI lstrcpynW(WCHAR *d, const WCHAR *s, int n) {
    if (n <= 0) return d;
    int i = 0;
    for (; i < n - 1 && s[i]; ++i) d[i] = s[i];
    d[i] = 0;
    return d;
}
// lstrcmp compares by the user's locale; in the "C"-like locale here that
// is the order of the characters, lstrcmpi with ASCII letters folded.
template <class Char> int compare(const Char *a, const Char *b, bool fold) {
    for (;; ++a, ++b) {
        unsigned x = *a, y = *b;
        if (fold) {
            if (x >= 'A' && x <= 'Z') x += 32;
            if (y >= 'A' && y <= 'Z') y += 32;
        }
        if (x != y) return x < y ? -1 : 1;
        if (!x) return 0;
    }
}
int WINAPI lstrcmpA(const char *a, const char *b) { return compare((const uint8_t *)a, (const uint8_t *)b, false); }
int WINAPI lstrcmpiA(const char *a, const char *b) { return compare((const uint8_t *)a, (const uint8_t *)b, true); }
int WINAPI lstrcmpW(const WCHAR *a, const WCHAR *b) { return compare(a, b, false); }
int WINAPI lstrcmpiW(const WCHAR *a, const WCHAR *b) { return compare(a, b, true); }

// ---- text conversion: UTF-8 (65001) and, for every other code page, the
// bytes 0..255 as the same code points

enum : DWORD { CP_UTF8 = 65001, MB_ERR_INVALID_CHARS = 8 };

// Decodes one UTF-8 sequence at s (n bytes left); returns its length, or 0
// with *cp = U+FFFD for an invalid one (then one byte is skipped).
int utf8_decode(const uint8_t *s, int n, uint32_t *cp) {
    int len = s[0] < 0x80 ? 1 : s[0] >= 0xc2 && s[0] < 0xe0 ? 2 : s[0] >= 0xe0 && s[0] < 0xf0 ? 3
            : s[0] >= 0xf0 && s[0] < 0xf5 ? 4 : 0;
    *cp = 0xfffd;
    if (!len || len > n) return 0;
    uint32_t c = len == 1 ? s[0] : s[0] & (0x7f >> len);
    for (int i = 1; i < len; ++i) {
        if ((s[i] & 0xc0) != 0x80) return 0;
        c = c << 6 | (s[i] & 0x3f);
    }
    static const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < least[len] || c > 0x10ffff || (c >= 0xd800 && c < 0xe000)) return 0;
    *cp = c;
    return len;
}

int WINAPI MultiByteToWideChar(DWORD code_page, DWORD flags, const char *in, int in_length, WCHAR *out, int out_size) {
    if (!in || out_size < 0 || (out_size && !out)) return set_last_error(ERROR_INVALID_PARAMETER), 0;
    const uint8_t *s = (const uint8_t *)in;
    int n = in_length < 0 ? int(strlen(in)) + 1 : in_length, count = 0;
    for (int i = 0; i < n;) {
        uint32_t cp = s[i];
        int used = 1;
        if (code_page == CP_UTF8) {
            used = utf8_decode(s + i, n - i, &cp);
            if (!used) {
                if (flags & MB_ERR_INVALID_CHARS) return set_last_error(ERROR_NO_UNICODE_TRANSLATION), 0;
                used = 1;
            }
        }
        WCHAR units[2] = {WCHAR(cp), 0};
        int k = 1;
        if (cp >= 0x10000) {
            units[0] = WCHAR(0xd800 + ((cp - 0x10000) >> 10));
            units[1] = WCHAR(0xdc00 + ((cp - 0x10000) & 0x3ff));
            k = 2;
        }
        if (out_size) {
            if (count + k > out_size) return set_last_error(ERROR_INSUFFICIENT_BUFFER), 0;
            memcpy(out + count, units, k * sizeof(WCHAR));
        }
        count += k;
        i += used;
    }
    return count;
}

int WINAPI WideCharToMultiByte(DWORD code_page, DWORD, const WCHAR *in, int in_length, char *out, int out_size,
                               const char *default_char, BOOL *used_default) {
    if (!in || out_size < 0 || (out_size && !out)) return set_last_error(ERROR_INVALID_PARAMETER), 0;
    int n = in_length, count = 0;
    if (n < 0)
        for (n = 1; in[n - 1]; ++n) {
        }
    if (used_default) *used_default = 0;
    for (int i = 0; i < n; ++i) {
        uint32_t cp = in[i];
        if (cp >= 0xd800 && cp < 0xdc00 && i + 1 < n && in[i + 1] >= 0xdc00 && in[i + 1] < 0xe000)
            cp = 0x10000 + ((cp - 0xd800) << 10) + (in[++i] - 0xdc00);
        char bytes[4];
        int k = 1;
        if (code_page != CP_UTF8) {
            bytes[0] = char(cp);
            if (cp > 0xff) {
                bytes[0] = default_char ? *default_char : '?';
                if (used_default) *used_default = 1;
            }
        } else {
            if (cp >= 0xd800 && cp < 0xe000) cp = 0xfffd; // a lone surrogate
            if (cp < 0x80) bytes[0] = char(cp);
            else if (cp < 0x800) k = 2;
            else if (cp < 0x10000) k = 3;
            else k = 4;
            if (k > 1) {
                for (int j = k - 1; j > 0; --j, cp >>= 6) bytes[j] = char(0x80 | (cp & 0x3f));
                bytes[0] = char((0xf00 >> k) | cp);
            }
        }
        if (out_size) {
            if (count + k > out_size) return set_last_error(ERROR_INSUFFICIENT_BUFFER), 0;
            memcpy(out + count, bytes, k);
        }
        count += k;
    }
    return count;
}

BOOL WINAPI IsDBCSLeadByteEx(DWORD, uint8_t) { return 0; } // single-byte code pages only
BOOL WINAPI IsDBCSLeadByte(uint8_t) { return 0; }
DWORD WINAPI GetACP() { return 28591; } // ISO 8859-1: bytes are code points

// ---- interlocked operations, exported by the 32-bit kernel32

int32_t WINAPI InterlockedIncrement(volatile int32_t *p) { return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST); }
int32_t WINAPI InterlockedDecrement(volatile int32_t *p) { return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST); }
int32_t WINAPI InterlockedExchange(volatile int32_t *p, int32_t v) { return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST); }
int32_t WINAPI InterlockedExchangeAdd(volatile int32_t *p, int32_t v) { return __atomic_fetch_add(p, v, __ATOMIC_SEQ_CST); }
int32_t WINAPI InterlockedCompareExchange(volatile int32_t *p, int32_t v, int32_t cmp) {
    __atomic_compare_exchange_n(p, &cmp, v, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return cmp;
}

} // namespace

size_t virtual_blocks() { return blocks.size(); }

#define E(name) {#name, (const void *)&name}

std::vector<Export> kernel32_exports() {
    std::vector<Export> list = {
        E(GetLastError), E(SetLastError),
        E(InitializeCriticalSection), E(InitializeCriticalSectionAndSpinCount), E(DeleteCriticalSection),
        E(EnterCriticalSection), E(TryEnterCriticalSection), E(LeaveCriticalSection),
        E(TlsAlloc), E(TlsFree), E(TlsGetValue), E(TlsSetValue),
        E(GetModuleHandleA), E(GetModuleHandleW), E(GetModuleHandleExA), E(GetModuleHandleExW),
        E(LoadLibraryA), E(LoadLibraryW), E(FreeLibrary), E(DisableThreadLibraryCalls),
        E(GetProcAddress), E(GetModuleFileNameA), E(GetModuleFileNameW),
        E(VirtualAlloc), E(VirtualFree), E(VirtualProtect), E(VirtualQuery), E(FlushInstructionCache),
        E(GetCurrentThreadId), E(GetCurrentProcessId), E(GetCurrentProcess), E(GetCurrentThread),
        E(IsDebuggerPresent), E(IsProcessorFeaturePresent), E(GetVersion), E(GetVersionExA), E(GetVersionExW),
        E(GetCommandLineA), E(GetCommandLineW), E(GetEnvironmentVariableA), E(GetEnvironmentVariableW),
        E(OutputDebugStringA), E(OutputDebugStringW), E(FormatMessageA), E(FormatMessageW),
        E(lstrlenA), E(lstrlenW), E(lstrcpyA), E(lstrcpyW), E(lstrcatA), E(lstrcatW), E(lstrcpynA), E(lstrcpynW),
        E(lstrcmpA), E(lstrcmpW), E(lstrcmpiA), E(lstrcmpiW),
        E(MultiByteToWideChar), E(WideCharToMultiByte), E(IsDBCSLeadByteEx), E(IsDBCSLeadByte), E(GetACP),
        E(InterlockedIncrement), E(InterlockedDecrement), E(InterlockedExchange), E(InterlockedExchangeAdd),
        E(InterlockedCompareExchange),
    };
    for (auto part : {handle_exports, file_exports, profile_exports, sync_exports, heap_exports, clock_exports,
                      exception_exports})
        for (const Export &e : part()) list.push_back(e);
    return list;
}

} // namespace pe
