// Kernel objects behind handles (handles.cpp).
#pragma once
#include <stdint.h>
#include <memory>

namespace pe {

struct Object {
    virtual ~Object() {}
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
    STD_ERROR = 0xfffffff4
};

} // namespace pe
