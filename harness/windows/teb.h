// The TEB: last error, TLS slots, implicit TLS pointers of loaded DLLs
// (teb.cpp), and the error codes the stand-ins set.
#pragma once
#include <stdint.h>

namespace pe {

uint8_t *teb_block();
void set_last_error(uint32_t code);
uint32_t last_error_value();
uint32_t alloc_implicit_tls(void *block); // index into ThreadLocalStoragePointer
void free_implicit_tls(uint32_t index);

enum : uint32_t {
    TEB_EXCEPTION_LIST = 0x00,
    TEB_STACK_BASE = 0x04,
    TEB_STACK_LIMIT = 0x08,
    TEB_SELF = 0x18,
    TEB_PROCESS_ID = 0x20,
    TEB_THREAD_ID = 0x24,
    TEB_TLS_POINTER = 0x2c,
    TEB_PEB = 0x30,
    TEB_LAST_ERROR = 0x34,
    TEB_TLS_SLOTS = 0xe10,
    TLS_SLOT_COUNT = 64,
};

enum : uint32_t {
    ERROR_FILE_NOT_FOUND = 2,
    ERROR_PATH_NOT_FOUND = 3,
    ERROR_ACCESS_DENIED = 5,
    ERROR_INVALID_HANDLE = 6,
    ERROR_SHARING_VIOLATION = 32,
    ERROR_NOT_ENOUGH_MEMORY = 8,
    ERROR_NO_MORE_FILES = 18,
    ERROR_BAD_LENGTH = 24,
    ERROR_FILE_EXISTS = 80,
    ERROR_INVALID_PARAMETER = 87,
    ERROR_INSUFFICIENT_BUFFER = 122,
    ERROR_INVALID_NAME = 123,
    ERROR_MOD_NOT_FOUND = 126,
    ERROR_PROC_NOT_FOUND = 127,
    ERROR_NEGATIVE_SEEK = 131,
    ERROR_DIR_NOT_EMPTY = 145,
    ERROR_ALREADY_EXISTS = 183,
    ERROR_ENVVAR_NOT_FOUND = 203,
    ERROR_DIRECTORY = 267,
    ERROR_NOT_OWNER = 288,
    ERROR_TOO_MANY_POSTS = 298,
    ERROR_MR_MID_NOT_FOUND = 317,
    ERROR_INVALID_ADDRESS = 487,
    ERROR_NO_UNICODE_TRANSLATION = 1113,
    ERROR_TIMEOUT = 1460,
    ERROR_BUFFER_OVERFLOW = 111,
    ERROR_DISK_FULL = 112,
    ERROR_HANDLE_EOF = 38,
};

} // namespace pe
