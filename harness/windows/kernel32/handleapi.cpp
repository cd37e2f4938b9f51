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
    return h == CURRENT_PROCESS || h == CURRENT_THREAD || h == STD_INPUT || h == STD_OUTPUT || h == STD_ERROR;
}

BOOL WINAPI CloseHandle(uint32_t h) {
    if (pseudo(h))
        return 1;
    return close_handle(h) ? 1 : (set_last_error(ERROR_INVALID_HANDLE), 0);
}

// Within the one process: either process handle must name it, as only its
// pseudo handle can here.  A pseudo handle duplicates into a real handle of
// the process or thread; any other handle into a second handle of its object.
enum : DWORD { DUPLICATE_CLOSE_SOURCE = 1 };
BOOL WINAPI DuplicateHandle(uint32_t source_process, uint32_t source, uint32_t target_process, uint32_t *target, DWORD,
                            BOOL, DWORD options) {
    if (source_process != CURRENT_PROCESS || target_process != CURRENT_PROCESS)
        return set_last_error(ERROR_INVALID_HANDLE), 0;
    std::shared_ptr<Object> object;
    if (source == CURRENT_PROCESS)
        object = std::make_shared<RunningProcess>();
    else if (source == CURRENT_THREAD)
        object = std::make_shared<RunningThread>();
    else
        object = object_of(source);
    if (!object)
        return set_last_error(ERROR_INVALID_HANDLE), 0;
    uint32_t h = add_handle(object);
    if (target)
        *target = h;
    if (options & DUPLICATE_CLOSE_SOURCE)
        close_handle(source);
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

#define E(name) \
    { #name, (const void *)&name }

std::vector<Export> handle_exports() { return {E(CloseHandle), E(DuplicateHandle)}; }

} // namespace pe
