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

// The export tables of the stand-ins; KERNEL32.dll's and msvcrt.dll's are
// put together from the tables of the files that implement them.
std::vector<Export> kernel32_exports();          // kernel32.cpp
std::vector<Export> msvcrt_exports();            // msvcrt.cpp
std::vector<Export> user32_exports();            // user32.cpp
std::vector<Export> teb_exports();               // teb.cpp
std::vector<Export> module_exports();            // modules.cpp
std::vector<Export> memory_exports();            // memory.cpp
std::vector<Export> text_exports();              // text.cpp
std::vector<Export> process_exports();           // process.cpp
std::vector<Export> lstr_exports();              // lstr.cpp
std::vector<Export> handle_exports();            // handles.cpp
std::vector<Export> file_exports();              // files.cpp
std::vector<Export> profile_exports();           // profile.cpp
std::vector<Export> sync_exports();              // sync.cpp
std::vector<Export> heap_exports();              // heap.cpp
std::vector<Export> clock_exports();             // clock.cpp
std::vector<Export> crt_io_exports();            // crt_io.cpp
std::vector<Export> crt_text_exports();          // crt_text.cpp
std::vector<Export> exception_exports();         // exceptions.cpp
std::vector<Export> crt_exception_exports();     // exceptions.cpp: msvcrt's
std::vector<Export> wow64_exports();             // kernel32/wow64apiset.cpp
std::vector<Export> environment_exports();       // kernel32/processenv.cpp
std::vector<Export> resource_exports();          // kernel32/winbase_resource.cpp
std::vector<Export> crt_environ_exports();       // msvcrt/stdlib_environ.cpp
std::vector<Export> crt_random_exports();        // msvcrt/stdlib_random.cpp
std::vector<Export> crt_string_format_exports(); // msvcrt/stdio_string.cpp
std::vector<Export> crt_wide_format_exports();   // msvcrt/stdio_wide.cpp

// Tells the host's allocation hook, if any, that DLL code asked for memory
// (modules.cpp keeps the hook).
void note_allocation(uint32_t caller);
// Drops what VirtualProtect recorded for pages that are unmapped, so that
// an image mapped there later starts with its sections' protection
// (memoryapi.cpp).
void forget_protections(uint32_t base, uint32_t size);

} // namespace pe
