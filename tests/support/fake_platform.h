// A scripted stand-in for the Windows calls of runtime/platform.h: the
// executable's path, the modules loaded into the process and the registry
// exports they carry, executable allocations.  Every call is recorded.
#pragma once
#include <stdint.h>
#include <string>
#include <vector>

namespace fake_platform {

// The exports of a loaded module, and what its registry functions answer.
struct Exports {
    bool register_hook = true; // Qd_RegisterSharedHook present
    bool abi = true;           // Qd_SharedHookABI present
    int abi_version = 1;
    int register_result = 1;
};

// No executable path (GetModuleFileNameA gives 0), no modules, allocation
// works; blocks left from the previous test are unmapped.
void reset();
// GetModuleFileNameA copies at most size - 1 characters and gives `size`
// when the path did not fit, as Windows does.
void set_exe_path(const std::string &path);
// A module that GetModuleHandleA finds by exactly this text.
void add_module(const std::string &name, const Exports &exports = Exports());
void fail_alloc();
// The stack's guard page cannot be put back after an overflow.
void fail_stack_guard();

// Every call in order: "GetModuleFileNameA 260", "GetModuleHandleA <text>",
// "GetProcAddress <module> <name>", "Qd_SharedHookABI <module>",
// "Qd_RegisterSharedHook <module>", "VirtualAlloc <size>", "VirtualFree <address>",
// "reset stack guard".
std::vector<std::string> &calls();
// Only the calls beginning with `prefix`, that prefix removed.
std::vector<std::string> calls_of(const std::string &prefix);
// The definitions each Qd_RegisterSharedHook received.
std::vector<const void *> &registered();

struct Block {
    uint8_t *address;
    uint32_t size;
    bool freed;
};
std::vector<Block> &blocks();

} // namespace fake_platform
