// The handle table: kernel objects (files, searches, events, mutexes,
// semaphores) behind handle values that are never reused, so that a handle
// used after CloseHandle fails as on Windows rather than reaching a newer
// object.
#include <map>
#include "windows/handles.h"
#include "windows/standin.h"
#include "windows/teb.h"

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
bool pseudo(uint32_t h) {
    return h == 0xffffffff || h == 0xfffffffe || h == STD_INPUT || h == STD_OUTPUT || h == STD_ERROR;
}

BOOL WINAPI CloseHandle(uint32_t h) {
    if (pseudo(h))
        return 1;
    return close_handle(h) ? 1 : (set_last_error(ERROR_INVALID_HANDLE), 0);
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

#define E(name) \
    { #name, (const void *)&name }

std::vector<Export> handle_exports() { return {E(CloseHandle)}; }

} // namespace pe
