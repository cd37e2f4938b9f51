// The handle table: kernel objects (files, searches, events, mutexes,
// semaphores) behind handle values that are never reused, so that a handle
// used after CloseHandle fails as on Windows rather than reaching a newer
// object.
#include <map>
#include "internal.h"

namespace pe {

namespace {

std::map<uint32_t, std::shared_ptr<Object>> &table() {
    static std::map<uint32_t, std::shared_ptr<Object>> handles;
    return handles;
}
uint32_t next_handle = 0x100;

typedef int32_t BOOL;
typedef uint32_t DWORD;

// The pseudo handles of the current process and thread, and the standard
// handles, which no call closes.
bool pseudo(uint32_t h) { return h == 0xffffffff || h == 0xfffffffe || h == STD_INPUT || h == STD_OUTPUT || h == STD_ERROR; }

BOOL WINAPI CloseHandle(uint32_t h) {
    if (pseudo(h)) return 1;
    return close_handle(h) ? 1 : (set_last_error(ERROR_INVALID_HANDLE), 0);
}

BOOL WINAPI DuplicateHandle(uint32_t from_process, uint32_t h, uint32_t to_process, uint32_t *out, DWORD, BOOL,
                            DWORD options) {
    if (from_process != 0xffffffff || to_process != 0xffffffff || !out) return set_last_error(ERROR_INVALID_PARAMETER), 0;
    std::shared_ptr<Object> o = object_of(h);
    if (!o && !pseudo(h)) return set_last_error(ERROR_INVALID_HANDLE), 0;
    // A pseudo handle duplicates to a real one; here it stays itself.
    *out = o ? add_handle(o) : h;
    if (options & 1) close_handle(h); // DUPLICATE_CLOSE_SOURCE
    return 1;
}

BOOL WINAPI GetHandleInformation(uint32_t h, DWORD *flags) {
    if (!object_of(h) && !pseudo(h)) return set_last_error(ERROR_INVALID_HANDLE), 0;
    if (flags) *flags = 0;
    return 1;
}

} // namespace

uint32_t add_handle(std::shared_ptr<Object> object) {
    uint32_t h = next_handle;
    next_handle += 4;
    table()[h] = std::move(object);
    return h;
}

std::shared_ptr<Object> object_of(uint32_t h) {
    auto it = table().find(h);
    return it == table().end() ? nullptr : it->second;
}

bool close_handle(uint32_t h) { return table().erase(h) > 0; }

#define E(name) {#name, (const void *)&name}

std::vector<Export> handle_exports() { return {E(CloseHandle), E(DuplicateHandle), E(GetHandleInformation)}; }

} // namespace pe
