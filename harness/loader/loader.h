// A loader of 32-bit PE DLLs for the 32-bit Linux test process: maps a DLL,
// relocates it, binds its imports to the built-in DLLs (the Windows layer's
// stand-ins of KERNEL32.dll, msvcrt.dll and USER32.dll) or to other loaded
// modules, gives the thread a Windows TEB through FS and runs the DLL's TLS
// callbacks and entry point.  Loaded DLLs and modules made of host functions
// are found by the GetModuleHandleA and GetProcAddress stand-ins, so DLLs can
// find each other as they would on Windows.  What the host sets and reads of
// that Windows (the game's folder, notices, the console) is windows/host.h.
//
// Everything here is process-wide and meant for one thread: the TEB is
// installed on the thread that loads the first DLL, and DLL code must run on
// that thread.  Mapped memory is readable, writable and executable throughout.
#pragma once
#include <stddef.h>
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

// Off (the default), an import that no module provides fails the load.  On,
// it is bound to a stub that reports an UNPROVIDED_CALL notice
// (windows/host.h) when called.
void bind_missing_imports(bool on);

} // namespace pe
