// Shared between the loader's files: the module list, the TEB and the
// stand-in export tables.
#pragma once
#include <stdarg.h>
#include <stdint.h>
#include <memory>
#include <string>
#include <vector>
#include "loader.h"

// Windows calling conventions for stand-ins called from DLL code.  Windows
// keeps the stack only 4-byte aligned, so every stand-in realigns it.
#define WINAPI __attribute__((stdcall, force_align_arg_pointer))
#define CRTAPI __attribute__((cdecl, force_align_arg_pointer))

namespace pe {

struct Module {
    std::string path;        // what GetModuleFileNameA answers
    uint8_t *base = nullptr; // HMODULE: the image, or a reserved page for a host module
    uint32_t size = 0;       // bytes mapped at base
    bool image = false;      // a mapped PE image (else a host module)
    bool permanent = false;  // the executable and the built-in stand-ins
    std::vector<Export> exports; // host module's exports
    uint32_t tls_index = 0;
    void *tls_block = nullptr;
};

// Every module in load order; the stand-ins of KERNEL32.dll and msvcrt.dll
// come first and are added on first use.
std::vector<Module *> &modules();
Module *module_by_handle(const void *handle);
void *export_by_name(const Module *module, const char *name);
void *linked_export(const Module *module, const char *name); // export_by_name through the export hook
void *export_by_ordinal(const Module *module, uint32_t ordinal);
const std::string &executable_path();
void *executable_handle();
int compare_names(const char *a, const char *b); // ASCII case-insensitive, '/' equals '\'

// The export tables of the stand-ins; KERNEL32.dll's and msvcrt.dll's are
// put together from the tables of the files that implement them.
std::vector<Export> kernel32_exports();
std::vector<Export> msvcrt_exports();
std::vector<Export> user32_exports();
std::vector<Export> handle_exports();  // handles.cpp
std::vector<Export> file_exports();    // files.cpp
std::vector<Export> profile_exports(); // profile.cpp
std::vector<Export> sync_exports();    // sync.cpp
std::vector<Export> heap_exports();    // heap.cpp
std::vector<Export> clock_exports();   // clock.cpp
std::vector<Export> crt_io_exports();  // crt_io.cpp
std::vector<Export> crt_text_exports(); // crt_text.cpp

typedef uint16_t WCHAR;

// ---- who called: the stand-in's name and its return address, for notices
struct Caller {
    const char *function;
    uint32_t address;
};
#define CALLER(name) (::pe::Caller{name, uint32_t(uintptr_t(__builtin_return_address(0)))})
// The base name of the module whose image holds the address, or "host".
std::string module_name_at(uint32_t address);
// Hands the notice to the hook; returns only for the kinds that are not final.
void notify(const Notice &notice);
Notice notice_of(Notice::Kind kind, const Caller &caller);

// ---- text: ANSI strings are ISO 8859-1 (the code page GetACP answers);
// paths and names on the host are UTF-8.
std::string utf8_of_ansi(const char *s);
std::string utf8_of_wide(const WCHAR *s);
std::string ansi_of_utf8(const std::string &s); // '?' for what ANSI lacks
std::u16string wide_of_utf8(const std::string &s);

// ---- paths (paths.cpp)
enum class PathUse { FILE, PATTERN }; // PATTERN: wildcards allowed in the last component
// The host path of a Windows path (UTF-8).  False with the last error set,
// and a PATH_REFUSED notice for a path outside the game's directory.
// `why_outside` replaces the notice's detail for a path outside.
bool map_path(const Caller &caller, const std::string &windows_path, std::string *host, PathUse use = PathUse::FILE,
              const char *why_outside = nullptr);
// Creates the game's directory itself when a write needs it.
void make_game_directory();
// The executable's directory, without a trailing backslash: the current directory.
std::string current_directory();
// GetFullPathName's answer: the path made absolute and normalised.
std::string full_path(const std::string &windows_path);
// The last error for an errno of a host call.
uint32_t error_of_errno(int e);

// ---- kernel objects behind handles (handles.cpp)
struct Object {
    virtual ~Object() {}
};
uint32_t add_handle(std::shared_ptr<Object> object);
std::shared_ptr<Object> object_of(uint32_t handle);
template <class T> std::shared_ptr<T> object_as(uint32_t handle) {
    return std::dynamic_pointer_cast<T>(object_of(handle));
}
bool close_handle(uint32_t handle);
enum : uint32_t { INVALID_HANDLE = 0xffffffff, STD_INPUT = 0xfffffff6, STD_OUTPUT = 0xfffffff5, STD_ERROR = 0xfffffff4 };

// An open file or directory (files.cpp).
struct File : Object {
    int fd = -1;
    std::string host_path;
    bool directory = false, delete_on_close = false, append = false;
    ~File();
};
// A file on the host that Windows would call read-only: it exists, is no
// directory, and lacks the owner's write bit (what SetFileAttributes clears).
// Writes to it are refused even where the host would let them through, as
// it does for root.
bool read_only_file(const std::string &host);
// A file on the host that is neither a folder nor a named pipe, device or
// socket (which a game's folder on Windows never holds).
bool plain_file(const std::string &host);
// CreateFile's core: the handle, or INVALID_HANDLE with the last error set.
uint32_t create_file(const Caller &caller, const std::string &path, uint32_t access, uint32_t disposition,
                     uint32_t flags);
// Reads and writes a file handle, or the standard handles (standard input is
// empty; output goes to the host's stdout and stderr).
bool read_file(uint32_t handle, void *buffer, uint32_t size, uint32_t *done);
bool write_file(uint32_t handle, const void *buffer, uint32_t size, uint32_t *done);
// Moves the file pointer (whence as SEEK_SET/CUR/END); -1 with the last error set.
int64_t seek_file(uint32_t handle, int64_t offset, int whence);

// A directory listing in the order Windows gives on NTFS (case-insensitive).
struct FoundFile {
    std::string name; // UTF-8
    bool directory;
    uint64_t size;
    uint64_t written; // FILETIME
};
// The entries of a pattern's directory that match its last component; false
// with the last error set when the pattern is refused or matches nothing.
bool find_files(const Caller &caller, const std::string &pattern, std::vector<FoundFile> *found);
uint64_t filetime_of_unix(int64_t seconds, long nanoseconds);

// ---- msvcrt's state shared by its files
int &crt_errno();
// msvcrt's printf: the text, or false for a format the host cannot take.
bool crt_vformat(std::string *out, const char *format, va_list args);

// ---- the clock (clock.cpp): simulated, so transcripts do not change
// from run to run
uint64_t clock_now();                 // FILETIME, UTC; each reading moves it 1 ms on
void clock_advance(uint64_t ms);
uint64_t clock_ms_since_boot();       // GetTickCount's reading, without moving the clock

// Tells the host's allocation hook, if any, that DLL code asked for memory.
void note_allocation(uint32_t caller);

// The TEB: last error, TLS slots, implicit TLS pointers of loaded DLLs.
uint8_t *teb_block();
void set_last_error(uint32_t code);
uint32_t last_error_value();
uint32_t alloc_implicit_tls(void *block); // index into ThreadLocalStoragePointer
void free_implicit_tls(uint32_t index);

enum : uint32_t {
    TEB_EXCEPTION_LIST = 0x00, TEB_STACK_BASE = 0x04, TEB_STACK_LIMIT = 0x08, TEB_SELF = 0x18,
    TEB_PROCESS_ID = 0x20, TEB_THREAD_ID = 0x24, TEB_TLS_POINTER = 0x2c, TEB_PEB = 0x30,
    TEB_LAST_ERROR = 0x34, TEB_TLS_SLOTS = 0xe10, TLS_SLOT_COUNT = 64,
};

enum : uint32_t {
    ERROR_FILE_NOT_FOUND = 2, ERROR_PATH_NOT_FOUND = 3, ERROR_ACCESS_DENIED = 5,
    ERROR_INVALID_HANDLE = 6, ERROR_NOT_ENOUGH_MEMORY = 8, ERROR_NO_MORE_FILES = 18, ERROR_FILE_EXISTS = 80,
    ERROR_INVALID_PARAMETER = 87, ERROR_INSUFFICIENT_BUFFER = 122, ERROR_INVALID_NAME = 123,
    ERROR_MOD_NOT_FOUND = 126, ERROR_PROC_NOT_FOUND = 127, ERROR_NEGATIVE_SEEK = 131, ERROR_DIR_NOT_EMPTY = 145,
    ERROR_ALREADY_EXISTS = 183, ERROR_ENVVAR_NOT_FOUND = 203, ERROR_NOT_OWNER = 288, ERROR_TOO_MANY_POSTS = 298,
    ERROR_MR_MID_NOT_FOUND = 317, ERROR_INVALID_ADDRESS = 487, ERROR_NO_UNICODE_TRANSLATION = 1113,
    ERROR_DISK_FULL = 112, ERROR_HANDLE_EOF = 38,
};

} // namespace pe
