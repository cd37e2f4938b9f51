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

// As the C runtime's _resetstkoflw does it: the page below the current
// frame's page becomes the guard page again, provided a page stays below it
// that Windows never commits.  32-bit Windows pages are 4 KB.
bool qd_reset_stack_guard() {
    const uintptr_t page = 4096;
    MEMORY_BASIC_INFORMATION here = {};
    if (!VirtualQuery(&here, &here, sizeof here))
        return false;
    uintptr_t guard = (uintptr_t(&here) & ~(page - 1)) - page;
    if (guard < uintptr_t(here.AllocationBase) + page)
        return false;
    DWORD old;
    return VirtualAlloc((void *)guard, page, MEM_COMMIT, PAGE_READWRITE) &&
           VirtualProtect((void *)guard, page, PAGE_READWRITE | PAGE_GUARD, &old);
}
