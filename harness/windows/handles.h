// Kernel objects behind handles (handles.cpp).
#pragma once
#include <stdint.h>
#include <memory>

namespace pe {

struct Object {
    virtual ~Object() {}
};
// An object a wait can name (kernel32/synchapi.cpp waits on them): ready
// when a wait would let the caller through, take what the wait consumes.
struct Waitable : Object {
    virtual bool ready() const = 0;
    virtual void take() {}
};
// The process and its one thread, as a handle duplicated from their pseudo
// handles names them: running, so never signalled.
struct RunningProcess : Waitable {
    bool ready() const override { return false; }
};
struct RunningThread : Waitable {
    bool ready() const override { return false; }
};
uint32_t add_handle(std::shared_ptr<Object> object);
std::shared_ptr<Object> object_of(uint32_t handle);
template <class T> std::shared_ptr<T> object_as(uint32_t handle) {
    return std::dynamic_pointer_cast<T>(object_of(handle));
}
bool close_handle(uint32_t handle);
enum : uint32_t {
    INVALID_HANDLE = 0xffffffff,
    STD_INPUT = 0xfffffff6,
    STD_OUTPUT = 0xfffffff5,
    STD_ERROR = 0xfffffff4,
    CURRENT_PROCESS = 0xffffffff, // the pseudo handles, which no call closes
    CURRENT_THREAD = 0xfffffffe
};

} // namespace pe
