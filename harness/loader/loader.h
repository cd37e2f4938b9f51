// A loader of 32-bit PE DLLs for the 32-bit Linux test process: maps a DLL,
// relocates it, binds its imports to stand-ins of KERNEL32.dll, msvcrt.dll
// and USER32.dll (or to other loaded modules), gives the thread a Windows TEB through FS and
// runs the DLL's TLS callbacks and entry point.  Loaded DLLs and modules made
// of host functions are found by the GetModuleHandleA and GetProcAddress
// stand-ins, so DLLs can find each other as they would on Windows.
//
// Everything here is process-wide and meant for one thread: the TEB is
// installed on the thread that loads the first DLL, and DLL code must run on
// that thread.  Mapped memory is readable, writable and executable throughout.
#pragma once
#include <stddef.h>
#include <stdio.h>
#include <stdint.h>
#include <string>
#include <vector>

#define PE_STDCALL __attribute__((stdcall))

namespace pe {

struct Module;

// Loads the DLL in `file`.  `module_path` is the path the module answers to
// (GetModuleFileNameA, GetModuleHandleA with a full path; its last component
// is the module's name); empty means `file` itself.  Returns null on failure,
// with the reason in error(), e.g. "unresolved import KERNEL32.dll!Foo".
Module *load(const std::string &file, const std::string &module_path = "");
// The same for a file image already in memory.
Module *load_image(const void *bytes, size_t size, const std::string &module_path);
// Runs the DLL's detach notifications and unmaps it; also removes a host
// module.  The executable and the built-in stand-ins stay.
void unload(Module *module);
const std::string &error();

// The module's handle (HMODULE): the image base of a DLL.
void *handle(const Module *module);
// An export of a loaded DLL or a host module, by name; null when there is none.
void *find_export(const Module *module, const char *name);
// A loaded module by name or path, as GetModuleHandleA finds it; null if none.
Module *find_module(const char *name);

// The module whose mapped image (or host module's page) holds `address`;
// null when none does.
Module *module_at(const void *address);
// The path the module answers to (see load).
const std::string &path(const Module *module);
// The names a loaded DLL exports, in the order of its export directory.
std::vector<std::string> export_names(const Module *module);
// The DLL whose TLS callbacks or entry point are running for
// DLL_PROCESS_ATTACH or DETACH (the innermost, when one loads another);
// null when none is.
Module *entry_point_running();

// Lets the host see, and replace, what DLL code gets for a named export:
// GetProcAddress's answer and the address bound to an import by name.
// `address` is the export itself (null when there is none); the hook's
// result is handed over instead.  find_export is not affected.  Null: none.
typedef void *(*ExportHook)(const Module *module, const char *name, void *address);
void set_export_hook(ExportHook hook);

// A module made of host functions and data, found like a loaded DLL and
// usable as an import source.  Exported functions must have the calling
// convention their Windows callers expect (PE_STDCALL or plain cdecl).
struct Export {
    const char *name;
    const void *address;
};
Module *add_module(const std::string &path, const std::vector<Export> &exports);

// What GetModuleFileNameA(NULL) and GetModuleHandleA(NULL) answer.
// Default: "C:\\Game\\game.exe" and 0x400000.
void set_executable(const std::string &path, void *handle);

// The thread's TEB (installed by the first load); null before.
void *teb();
bool install_teb();

// ---- the game's directory
//
// The directory of the executable (set_executable) is a real folder on the
// host: the file, ini and directory stand-ins map every path inside it, and
// relative paths (the current directory is the executable's), onto `host_dir`
// and refuse every other path with a PATH_REFUSED notice.  Nothing is created
// before DLL code writes; the folder itself is made then.  Empty (the
// default): every path is refused.
void set_game_directory(const std::string &host_dir);
// A folder read through beneath the game's directory: a file or folder
// there that the game's directory lacks is copied up the first time a path
// names it (a folder's entries when it is listed), so that DLL code reads
// this folder as it is and every write lands in the game's directory alone.
// What the run deleted or renamed is not brought up again.  Empty (the
// default): none.
void set_game_layer(const std::string &host_dir);
// The host path of a Windows path, or "" when it is refused or invalid.
std::string host_path_of(const std::string &windows_path);
// Where DLL code's standard output and standard error go: the process's own
// (null, the default), or one stream for both, so that a program that reads
// the process's output is not confused by what a DLL prints.
void set_console(FILE *to);

// ---- what DLL code shows, and what it does that the harness cannot follow

struct Notice {
    enum Kind {
        DEBUG_STRING,    // OutputDebugStringA/W: text
        MESSAGE_BOX,     // MessageBoxA/W: caption, text, answer (the default button)
        PATH_REFUSED,    // a file function given a path outside the game's directory: text, detail
        UNPROVIDED_CALL, // a call of an import no stand-in provides: function is "DLL!Name"
        WAITS_FOREVER,   // an endless wait that no other thread could end
        ABORTED,         // msvcrt's abort: the DLL's C runtime ends the process
        BAD_FREE,        // free, realloc or HeapFree of a pointer the heap never gave: text is the pointer
    } kind;
    std::string caller;   // the calling module's name ("PATCH.dll"), or "host"
    std::string function; // the Windows function called
    std::string text;
    std::string caption;
    std::string detail;
    int answer = 0;
};
// UNPROVIDED_CALL, WAITS_FOREVER and ABORTED are final: a hook that returns
// from them ends the process with abort().  Null (the default): notices go to stderr.
typedef void (*NoticeHook)(const Notice &notice);
void set_notice_hook(NoticeHook hook);
// The name of a button answer of MessageBox ("OK", "Cancel", "Yes", ...).
const char *button_name(int answer);

// Off (the default), an import that no module provides fails the load.  On,
// it is bound to a stub that reports UNPROVIDED_CALL when called.
void bind_missing_imports(bool on);
// Every function and data export of the built-in stand-ins, "DLL!Name", in
// the order of the DLLs and sorted by name within each.
std::vector<std::string> provided_imports();

// Blocks of VirtualAlloc not yet released with VirtualFree.
size_t virtual_blocks();

// Called with the caller's return address whenever DLL code asks for memory
// (malloc, calloc, realloc, _aligned_malloc, the heap functions, VirtualAlloc).  Null: none.
typedef void (*AllocationHook)(uint32_t caller);
void set_allocation_hook(AllocationHook hook);

} // namespace pe
