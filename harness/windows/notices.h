// Who called a stand-in, and the notices it hands to the host (notices.cpp).
#pragma once
#include <stdint.h>
#include <string>
#include "windows/host.h"

namespace pe {

// ---- who called: the stand-in's name and its return address, for notices
struct Caller {
    const char *function;
    uint32_t address;
};
#define CALLER(name) (::pe::Caller{name, uint32_t(uintptr_t(__builtin_return_address(0)))})
// The base name of the module whose image holds the address, or "host".
std::string module_name_at(uint32_t address);
// Hands the notice to the hook; returns only for the kinds that are not final.
void notify(const Notice &notice);
Notice notice_of(Notice::Kind kind, const Caller &caller);
// Reports a free of a pointer the heap never gave; Windows fails the call or
// reports heap corruption, and the block is left alone.
void notify_bad_free(const Caller &caller, const void *pointer);

} // namespace pe
