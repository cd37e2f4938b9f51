// Shared between the loader's files: the module list, the TEB and the
// stand-in export tables.
#pragma once
#include <stdint.h>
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

// The export tables of the stand-ins.
std::vector<Export> kernel32_exports();
std::vector<Export> msvcrt_exports();

// Tells the host's allocation hook, if any, that DLL code asked for memory.
void note_allocation(uint32_t caller);

// The TEB: last error, TLS slots, implicit TLS pointers of loaded DLLs.
uint8_t *teb_block();
void set_last_error(uint32_t code);
uint32_t alloc_implicit_tls(void *block); // index into ThreadLocalStoragePointer
void free_implicit_tls(uint32_t index);

enum : uint32_t {
    TEB_EXCEPTION_LIST = 0x00, TEB_STACK_BASE = 0x04, TEB_STACK_LIMIT = 0x08, TEB_SELF = 0x18,
    TEB_PROCESS_ID = 0x20, TEB_THREAD_ID = 0x24, TEB_TLS_POINTER = 0x2c, TEB_PEB = 0x30,
    TEB_LAST_ERROR = 0x34, TEB_TLS_SLOTS = 0xe10, TLS_SLOT_COUNT = 64,
};

enum : uint32_t {
    ERROR_INVALID_HANDLE = 6, ERROR_NOT_ENOUGH_MEMORY = 8, ERROR_INVALID_PARAMETER = 87,
    ERROR_INSUFFICIENT_BUFFER = 122, ERROR_MOD_NOT_FOUND = 126, ERROR_PROC_NOT_FOUND = 127,
    ERROR_INVALID_ADDRESS = 487, ERROR_NO_UNICODE_TRANSLATION = 1113,
};

} // namespace pe
