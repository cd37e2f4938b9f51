// Declarations of get_cost.cpp: file, registry and wait calls inside get.
#pragma once
#include <stdint.h>
#include <string>

namespace qdsim {

// The address to bind for an import `name` of a stand-in: a counting
// trampoline for the functions whose cost an author should see.
void *count_import(const char *name, void *address);
// Around each get, and around each frame: at the frame's end a warning
// names each get that made such calls, with their count in the frame.
void get_starts();
void get_ended(const std::string &who);
void frame_costs_begin();
void frame_costs_end();

} // namespace qdsim
