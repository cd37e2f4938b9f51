// Calls into a provider's code, and what it broke of the contract every
// caller relies on: cdecl leaves the arguments to the caller and keeps EBX,
// ESI, EDI and EBP; nothing is left on the x87 register stack and its
// control word is as it was.  A compiler-made call would absorb most of
// these, and the game's module does not: so the call goes through
// provider_call.S, which measures, and then puts the caller's state back so
// that --check can go on and name the next mistake.
#include <stdarg.h>
#include <stdio.h>
#include <set>
#include <string>
#include <stdint.h>
#include "formatted.h"
#include "exit_status.h"
#include "contract.h"
#include "runtime_dlls.h"
#include "script.h"
#include "transcript.h"

extern "C" uint32_t qdsim_provider_call(uint32_t target, const uint32_t *args, uint32_t n, void *state);

namespace qdsim {

namespace {

struct State {
    uint32_t eax, ebx, esi, edi, ebp;
    int32_t esp_moved;
    uint16_t control_before, control_after;
    uint32_t env_after[7], env_before[7];
};
static_assert(sizeof(State) == 84, "the layout provider_call.S writes");

// Marks the callee must give back; distinct, and unlike any address.
const uint32_t MARK_EBX = 0x0eb0eb01, MARK_ESI = 0x0e510e51, MARK_EDI = 0x0ed10ed1, MARK_EBP = 0x0eb90eb9;

bool go_on, count_load_faults;
int faults;
std::set<std::string> told; // each fault once: the menu calls get in every frame

// Values on the x87 register stack by its tag word (2 bits a register, 3 empty).
int x87_values(uint32_t tag) {
    int n = 0;
    for (int r = 0; r < 8; r++)
        n += ((tag >> (2 * r)) & 3) != 3;
    return n;
}

void fault_text(int status, const char *text) {
    if (!go_on)
        fail(status, "%s", text);
    if (!told.insert(text).second)
        return;
    faults++;
    notice("error: %s", text);
}

} // namespace

void fault(const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = vformatted(format, args);
    va_end(args);
    fault_text(EXIT_CRASHED, text.c_str()); // the game would not go on either
}

void load_fault(const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = vformatted(format, args);
    va_end(args);
    // A script cannot go on without the DLL, as the game starts without it:
    // the run ends there, naming it, as for any DLL that cannot be loaded.
    if (!count_load_faults)
        fail(EXIT_NOT_LOADED, "%s", text.c_str());
    fault_text(EXIT_NOT_LOADED, text.c_str());
}

void go_on_after_faults() { go_on = true; }

void count_faults_at_load() { count_load_faults = true; }

int fault_count() { return faults; }

uint32_t call_provider(const void *target, std::initializer_list<uint32_t> args, const std::string &who) {
    State s = {};
    s.ebx = MARK_EBX, s.esi = MARK_ESI, s.edi = MARK_EDI, s.ebp = MARK_EBP;
    uint32_t words[8];
    uint32_t n = 0;
    for (uint32_t a : args)
        words[n++] = a;
    qdsim_provider_call(uint32_t(target), words, n, &s);
    // Each kind of fault once for each callee and field.
    auto first = [&](char kind) { return told.insert(who + kind).second; };
    if (s.esp_moved > 0 && first('s'))
        fault("%s removed its %d bytes of arguments from the stack, as a __stdcall function does: the module's "
              "guard puts its stack back after the call, but the callback is wrong; declare it QD_CDECL",
              who.c_str(), s.esp_moved);
    else if (s.esp_moved < 0 && first('s'))
        fault("%s returned with the stack pointer %d bytes lower than it was called with: the module's guard "
              "puts its stack back after the call, but the callback is wrong; declare it QD_CDECL and keep the "
              "stack balanced",
              who.c_str(), -s.esp_moved);
    std::string lost;
    const struct {
        const char *name;
        uint32_t got, mark;
    } kept[] = {{"EBX", s.ebx, MARK_EBX}, {"ESI", s.esi, MARK_ESI}, {"EDI", s.edi, MARK_EDI}, {"EBP", s.ebp, MARK_EBP}};
    for (const auto &k : kept)
        if (k.got != k.mark)
            lost += (lost.empty() ? "" : ", ") + std::string(k.name);
    if (!lost.empty() && first('r'))
        fault("%s did not keep %s, which a QD_CDECL function must give back as it found them: the module's guard "
              "puts them back after the call, but the callback is wrong; declare it QD_CDECL, and in assembly save "
              "and restore them",
              who.c_str(), lost.c_str());
    int left = x87_values(s.env_after[2] & 0xffff) - x87_values(s.env_before[2] & 0xffff);
    if (left && first('x'))
        fault("%s %s %d %s the x87 register stack: the module's guard empties it after the call, but the "
              "callback is wrong; a function that returns an int leaves that stack as it found it",
              who.c_str(), left > 0 ? "left" : "took", left > 0 ? left : -left,
              left > 0 ? (left > 1 ? "values on" : "value on") : (left < -1 ? "values off" : "value off"));
    if (s.control_after != s.control_before && first('c'))
        fault("%s changed the x87 control word from 0x%04x to 0x%04x: the module's guard puts it back after the "
              "call, but your own code runs with another precision or rounding; put it back before returning "
              "(_controlfp)",
              who.c_str(), s.control_before, s.control_after);
    return s.eax;
}

} // namespace qdsim
