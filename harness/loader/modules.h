// The process's module list (modules.cpp).
#pragma once
#include <stdint.h>
#include <string>
#include <vector>
#include "loader/loader.h"

namespace pe {

struct Module {
    std::string path;            // what GetModuleFileNameA answers
    uint8_t *base = nullptr;     // HMODULE: the image, or a reserved page for a host module
    uint32_t size = 0;           // bytes mapped at base
    bool image = false;          // a mapped PE image (else a host module)
    bool permanent = false;      // the executable and the built-in stand-ins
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
// Whether a loaded DLL's export table has the ordinal, forwarded or not.
bool has_ordinal(const Module *module, uint32_t ordinal);
const std::string &executable_path();
void *executable_handle();
int compare_names(const char *a, const char *b); // ASCII case-insensitive, '/' equals '\'

} // namespace pe
