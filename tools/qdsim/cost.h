// Declarations of cost.cpp: --cost.
#pragma once
#include <stdint.h>
#include "sim/sim.h"

namespace pe {
struct Module;
}

namespace qdsim {

// From now on every pass into the module is marked for the instruction
// trace, and the module's allocations are counted.
void enable_cost(pe::Module *module);
// sim::call; in --cost mode between the trace's marks, followed by a
// "cost PASS" line.
sim::Regs call_module(const char *pass, uint32_t address, sim::Regs in);
void report_allocations();

} // namespace qdsim
