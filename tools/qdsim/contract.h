// Declarations of contract.cpp: calls into a provider.
#pragma once
#include <stdint.h>
#include <initializer_list>
#include <string>

// What DLL code calls in qdsim: cdecl, and the stack realigned, since
// Windows code keeps it only 4-byte aligned.
#define DLL_CALLBACK __attribute__((cdecl, force_align_arg_pointer))

namespace qdsim {

// Calls provider code at `target` with cdecl stack arguments and answers
// EAX.  `who` names the callee ("my.dll's get (page "audio", field 2
// "Volume")"); what it broke of the calling convention (arguments removed,
// EBX ESI EDI EBP not kept, the x87 stack or control word changed) is a
// fault.  The caller's state is put back either way.
uint32_t call_provider(const void *target, std::initializer_list<uint32_t> args, const std::string &who);
// A mistake that breaks the game (its stack, a record, memory it reads):
// ends a script as a crash does (exit status 3, the text on stderr); under
// --check an "error: " line, counted, and the check goes on.
void fault(const char *format, ...) __attribute__((format(printf, 1, 2)));
// A DLL that Windows would not load: ends the run with exit status 1 and
// the text on stderr; under --check (after count_faults_at_load) an
// "error: " line, counted, and the check goes on.
void load_fault(const char *format, ...) __attribute__((format(printf, 1, 2)));
void go_on_after_faults();
void count_faults_at_load();

} // namespace qdsim
