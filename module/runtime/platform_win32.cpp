// The Windows side of runtime/platform.h.
#include <windows.h>
#include "runtime/platform.h"

uint32_t qd_module_file_name(char *buf, uint32_t size) { return GetModuleFileNameA(NULL, buf, size); }

void *qd_module_handle(const char *name) { return (void *)GetModuleHandleA(name); }

void *qd_proc_address(void *module, const char *name) { return (void *)GetProcAddress((HMODULE)module, name); }

void *qd_alloc_exec(uint32_t size) {
    return VirtualAlloc(NULL, size, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE);
}

void qd_free_exec(void *block) { VirtualFree(block, 0, MEM_RELEASE); }
