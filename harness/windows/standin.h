// What every stand-in file shares: the Windows calling conventions, the
// Windows integer types, and the export tables the stand-in DLLs are put
// together from.
#pragma once
#include <stdint.h>
#include <vector>
#include "loader/loader.h"

// Windows calling conventions for stand-ins called from DLL code.  Windows
// keeps the stack only 4-byte aligned, so every stand-in realigns it.
#define WINAPI __attribute__((stdcall, force_align_arg_pointer))
#define CRTAPI __attribute__((cdecl, force_align_arg_pointer))

namespace pe {

typedef uint16_t WCHAR;

// The export tables of the stand-ins (windows/builtin_dlls.cpp lists the
// DLLs); KERNEL32.dll's and msvcrt.dll's are put together from the tables of
// the files that implement them.
std::vector<Export> kernel32_exports();          // kernel32/kernel32.cpp
std::vector<Export> msvcrt_exports();            // msvcrt/msvcrt.cpp
std::vector<Export> user32_exports();            // user32/winuser.cpp
std::vector<Export> teb_exports();               // teb.cpp
std::vector<Export> module_exports();            // kernel32/libloaderapi.cpp
std::vector<Export> memory_exports();            // kernel32/memoryapi.cpp
std::vector<Export> text_exports();              // kernel32/stringapiset.cpp
std::vector<Export> process_exports();           // kernel32/processthreadsapi.cpp
std::vector<Export> lstr_exports();              // kernel32/winbase_lstr.cpp
std::vector<Export> handle_exports();            // kernel32/handleapi.cpp
std::vector<Export> file_exports();              // kernel32/fileapi.cpp
std::vector<Export> profile_exports();           // kernel32/winbase_profile.cpp
std::vector<Export> sync_exports();              // kernel32/synchapi.cpp
std::vector<Export> heap_exports();              // kernel32/heapapi.cpp
std::vector<Export> clock_exports();             // kernel32/sysinfoapi.cpp
std::vector<Export> crt_io_exports();            // msvcrt/stdio.cpp
std::vector<Export> crt_text_exports();          // msvcrt/stdlib.cpp
std::vector<Export> exception_exports();         // kernel32/errhandlingapi.cpp
std::vector<Export> crt_exception_exports();     // msvcrt/excpt.cpp
std::vector<Export> wow64_exports();             // kernel32/wow64apiset.cpp
std::vector<Export> environment_exports();       // kernel32/processenv.cpp
std::vector<Export> resource_exports();          // kernel32/winbase_resource.cpp
std::vector<Export> crt_environ_exports();       // msvcrt/stdlib_environ.cpp
std::vector<Export> crt_random_exports();        // msvcrt/stdlib_random.cpp
std::vector<Export> crt_string_format_exports(); // msvcrt/stdio_string.cpp
std::vector<Export> crt_wide_format_exports();   // msvcrt/stdio_wide.cpp

// Tells the host's allocation hook, if any, that DLL code asked for memory
// (notices.cpp keeps the hook).
void note_allocation(uint32_t caller);
// Drops what VirtualProtect recorded for pages that are unmapped, so that
// an image mapped there later starts with its sections' protection
// (memoryapi.cpp).
void forget_protections(uint32_t base, uint32_t size);

} // namespace pe
