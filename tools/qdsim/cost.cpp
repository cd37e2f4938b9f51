// --cost: marks each pass of the game into the module so that an instruction
// trace (tests/e2e/cost.sh runs qdsim under qemu's exec log) can be cut into
// passes, and counts every allocation the module makes after it was loaded.
#include <string.h>
#include <stdint.h>
#include "loader/loader.h"
#include "windows/host.h"
#include "cost.h"
#include "transcript.h"
#include "sim/sim.h"

// The trace is cut where these two run; their bodies differ so that the
// compiler never folds them into one.
volatile int qdsim_cost_phase;
extern "C" __attribute__((noinline, used)) void qdsim_cost_begin(void) { qdsim_cost_phase = 1; }
extern "C" __attribute__((noinline, used)) void qdsim_cost_end(void) { qdsim_cost_phase = 2; }

namespace qdsim {

namespace {

bool enabled;
uint32_t module_start, module_end;
uint32_t allocations;

void on_allocation(uint32_t caller) {
    if (caller >= module_start && caller < module_end)
        allocations++;
}

} // namespace

void enable_cost(pe::Module *module) {
    enabled = true;
    const uint8_t *base = static_cast<const uint8_t *>(pe::handle(module));
    uint32_t nt, size;
    memcpy(&nt, base + 0x3c, 4);
    memcpy(&size, base + nt + 0x50, 4); // SizeOfImage
    module_start = uint32_t(uintptr_t(base));
    module_end = module_start + size;
    event("module image 0x%x+0x%x", module_start, size);
    pe::set_allocation_hook(on_allocation);
}

sim::Regs call_module(const char *pass, uint32_t address, sim::Regs in) {
    if (!enabled)
        return sim::call(address, in);
    qdsim_cost_begin();
    sim::Regs out = sim::call(address, in);
    qdsim_cost_end();
    event("cost %s", pass);
    return out;
}

void report_allocations() {
    if (enabled)
        event("allocations after load %u", allocations);
}

} // namespace qdsim
