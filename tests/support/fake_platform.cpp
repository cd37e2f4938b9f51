#include "support/fake_platform.h"
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include "apply/loader_abi.h"
#include "runtime/platform.h"

namespace fake_platform {
namespace {

struct Module {
    std::string name;
    Exports exports;
};
enum { MAX_MODULES = 8 };
Module modules[MAX_MODULES];
int module_count;

std::string exe_path;
bool has_exe_path, alloc_fails, guard_fails;
std::vector<std::string> call_log;
std::vector<const void *> registered_defs;
std::vector<Block> block_log;

// Each module slot has its own pair of registry functions, so that a call
// tells which module answered.
template <int N> int abi_fn() {
    call_log.push_back("Qd_SharedHookABI " + modules[N].name);
    return modules[N].exports.abi_version;
}
template <int N> int register_fn(const QdPatchDef *def) {
    call_log.push_back("Qd_RegisterSharedHook " + modules[N].name);
    registered_defs.push_back(def);
    return modules[N].exports.register_result;
}
template <int... N> struct Slots {
    static constexpr QdSharedHookAbiFn abi[] = {abi_fn<N>...};
    static constexpr QdRegisterSharedHookFn reg[] = {register_fn<N>...};
};
using AllSlots = Slots<0, 1, 2, 3, 4, 5, 6, 7>;

} // namespace

void reset() {
    for (Block &b : block_log)
        if (!b.freed)
            munmap(b.address, b.size);
    block_log.clear();
    call_log.clear();
    registered_defs.clear();
    module_count = 0;
    has_exe_path = alloc_fails = guard_fails = false;
}

void set_exe_path(const std::string &path) {
    exe_path = path;
    has_exe_path = true;
}

void add_module(const std::string &name, const Exports &exports) {
    if (module_count < MAX_MODULES)
        modules[module_count++] = {name, exports};
}

void fail_alloc() { alloc_fails = true; }

void fail_stack_guard() { guard_fails = true; }

std::vector<std::string> &calls() { return call_log; }

std::vector<std::string> calls_of(const std::string &prefix) {
    std::vector<std::string> out;
    for (const std::string &c : call_log)
        if (c.compare(0, prefix.size(), prefix) == 0)
            out.push_back(c.substr(prefix.size()));
    return out;
}

std::vector<const void *> &registered() { return registered_defs; }
std::vector<Block> &blocks() { return block_log; }

} // namespace fake_platform

using namespace fake_platform;

uint32_t qd_module_file_name(char *buf, uint32_t size) {
    call_log.push_back("GetModuleFileNameA " + std::to_string(size));
    if (!has_exe_path || size == 0)
        return 0;
    uint32_t n = (uint32_t)exe_path.size();
    uint32_t copied = n < size ? n : size - 1;
    memcpy(buf, exe_path.data(), copied);
    buf[copied] = 0;
    return n < size ? n : size;
}

void *qd_module_handle(const char *name) {
    call_log.push_back(std::string("GetModuleHandleA ") + name);
    for (int i = 0; i < module_count; i++)
        if (modules[i].name == name)
            return &modules[i];
    return nullptr;
}

void *qd_proc_address(void *module, const char *name) {
    Module *m = (Module *)module;
    int slot = (int)(m - modules);
    call_log.push_back("GetProcAddress " + m->name + " " + name);
    if (!strcmp(name, "Qd_SharedHookABI") && m->exports.abi)
        return (void *)AllSlots::abi[slot];
    if (!strcmp(name, "Qd_RegisterSharedHook") && m->exports.register_hook)
        return (void *)AllSlots::reg[slot];
    return nullptr;
}

void *qd_alloc_exec(uint32_t size) {
    call_log.push_back("VirtualAlloc " + std::to_string(size));
    if (alloc_fails)
        return nullptr;
    void *p = mmap(nullptr, size, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    block_log.push_back({(uint8_t *)p, size, false});
    return p;
}

void qd_free_exec(void *block) {
    char text[32];
    snprintf(text, sizeof text, "VirtualFree %p", block);
    call_log.push_back(text);
    for (Block &b : block_log)
        if (b.address == block && !b.freed) {
            munmap(b.address, b.size);
            b.freed = true;
        }
}

bool qd_reset_stack_guard() {
    call_log.push_back("reset stack guard");
    return !guard_fails;
}
