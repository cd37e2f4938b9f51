// The few Windows calls of the shared-hook path and of the guard's recovery
// from a stack overflow, behind plain functions so that the tests can
// script them.
#pragma once
#include <stdint.h>

// Path of the process's executable; its length, 0 on failure, `size` or more
// when it was cut short.
uint32_t qd_module_file_name(char *buf, uint32_t size);
// Handle of a module already loaded into the process, or null.  Never loads one.
void *qd_module_handle(const char *name);
void *qd_proc_address(void *module, const char *name);
// Readable, writable, executable memory, or null.
void *qd_alloc_exec(uint32_t size);
void qd_free_exec(void *block);
// After a stack overflow was taken: the stack's guard page back one page
// below the current frame, as it was before the overflow spent it; false
// when there is no room for it.
bool qd_reset_stack_guard();
