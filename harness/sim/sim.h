// The simulated game: the game's address range mapped at its real addresses
// in this 32-bit test process, with small machine-code routines at the game's
// routine addresses that record every call, and the game's own instructions
// around the four hook sites.
#pragma once
#include <stdint.h>
#include <functional>
#include <string>
#include <vector>
#include "bridge/game.h"

namespace sim {

// General registers and flags, as the asm helpers store them.
struct Regs {
    uint32_t eax, ebx, ecx, edx, esi, edi, ebp, esp, eflags;
};

// The game's routines (GAME_ROUTINES but its RESUME places), in its order.
#define SIM_ROUTINE_RESUME(NAME)
#define SIM_ROUTINE_NAMED(NAME) NAME,
#define SIM_ROUTINE_CALLED(NAME) NAME,
#define SIM_ROUTINE(NAME, name, address, stack_args, use) SIM_ROUTINE_##use(NAME)
enum Routine { GAME_ROUTINES(SIM_ROUTINE) ROUTINE_COUNT };
const char *routine_name(Routine r);

// One call into a game routine, as the routine saw it.
struct Call {
    Routine routine;
    Regs regs;                       // registers at the routine's entry (esp: pointing at the return address)
    uint32_t ret;                    // return address
    uint32_t stack[4];               // the words at esp: the return address and what lies above it
    std::vector<uint32_t> args;      // its stack arguments, first lowest
    std::string text;                // DRAW_TEXT: the text; SHOW_MODAL/SHOW_TEXT: the heading line
    std::vector<std::string> labels; // SHOW_MODAL / SHOW_TEXT: the labels
    std::string buffer;              // SHOW_TEXT: the edit buffer at the call
};

// A probe placed inside one of the game routines around the hook sites:
// where it stands and the registers and flags there.
struct Probe {
    uint32_t address; // the instruction behind the probe's call
    Regs regs;        // esp as before the probe's call
    uint32_t stack[4];
};

// Game routines built around the hook sites (all in the simulated image):
// each site's game code between probes (a probe is a 5-byte call).
enum : uint32_t {
    PROBE_SIZE = 5,
    PAGE_BUILD =
        GAME_IMAGE_BASE + game::SITE_ENTRY - PROBE_SIZE - 0x20, // builds page `page_to_build()`; passes SITE_ENTRY
    PAGE_BUILD_AT_SITE = GAME_IMAGE_BASE + game::SITE_ENTRY - PROBE_SIZE, // probe right before the entry site
    MODAL_FRAME = GAME_IMAGE_BASE + game::SITE_MODAL - PROBE_SIZE, // probe; call modal_draw at the site; probe; ret
    // push ecx; push edx; push ebp; mov ebp,esp at the site; probe; eax = key_result; ...; ret
    MODAL_KEY_HANDLER = GAME_IMAGE_BASE + game::SITE_KEY,
    MENU_MOUSE = GAME_IMAGE_BASE + game::SITE_MOUSE - PROBE_SIZE, // probe; call mouse_nav at the site; probe; ret
};

// The simulated image: code from the base to SIM_DATA_START, the game's
// variables from there to SIM_IMAGE_END (past mouse_buttons, the last one used).
enum : uint32_t { SIM_DATA_START = 0x5b0000, SIM_IMAGE_END = 0x822000 };

// Maps (once) and resets the whole image: zeroes every variable, writes the
// headers, lays out the routines and sites, clears the log and the scripted
// results.
void reset();
// The DOS and PE headers and the section table of that layout at the image
// base, as Windows maps an executable (image_header.cpp).
void write_image_header();

// The log of calls into game routines and of probes passed, in order.
std::vector<Call> &calls();
std::vector<Call> calls_of(Routine r);
std::vector<Probe> &probes();
void clear_log();

// Scripted results.  A routine returns `result(r)` unless `on(r)` is set.
void set_result(Routine r, uint32_t eax);
void on(Routine r, std::function<uint32_t(const Call &)> behaviour);
// Text the simulated text-entry modal hands back from text_entry_value.
void set_entered_text(const std::string &text);

// Inputs of the site routines.
uint32_t &page_to_build(); // the page number PAGE_BUILD stores at EBP-0x18
uint32_t &key_result();    // what MODAL_KEY_HANDLER returns in EAX

// Calls `address` with every register and the flags loaded from `in` (esp
// ignored; only the arithmetic flags may be set) and `args` pushed as cdecl
// stack arguments; returns the registers and flags at its return, esp
// included, before the arguments are dropped.
Regs call(uint32_t address, const Regs &in, const std::vector<uint32_t> &args = {});
template <typename F> Regs call(F *function, const Regs &in, const std::vector<uint32_t> &args = {}) {
    return call(reinterpret_cast<uint32_t>(function), in, args);
}
// esp of the caller at the moment of the call (the value `call` compares with).
uint32_t call_esp();

// Writes a 5-byte relative call or jump at `site` (an absolute address),
// as the loader would.
void write_call(uint32_t site, const void *target);
void write_jump(uint32_t site, const void *target);
void write_bytes(uint32_t address, const void *bytes, uint32_t length);

// The arithmetic flags (CF PF AF ZF SF OF), the ones worth comparing.
const uint32_t ARITHMETIC_FLAGS = 0x8d5;

// Typical register values for call(): all distinct, flags with CF, ZF, SF and OF set.
Regs sample_regs();

} // namespace sim
