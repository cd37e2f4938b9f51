// What the host sets and reads of the Windows that DLL code runs in: the
// game's folder on the host, where DLL code's console goes, the notices of
// what DLL code shows or does that the harness cannot follow, and the hooks
// and counts the tools watch DLL code with.  The loader is loader/loader.h.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string>
#include <vector>

namespace pe {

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
