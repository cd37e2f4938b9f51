// qdsim: plays a script against the shipped tarvel_options.vrx inside the
// simulated game and prints what happens.  The parts share this header.
#pragma once
#include <stdint.h>
#include <string>
#include <vector>
#include "sim/sim.h"

namespace pe {
struct Module;
}

// What DLL code calls in qdsim: cdecl, and the stack realigned, since
// Windows code keeps it only 4-byte aligned.
#define DLL_CALLBACK __attribute__((cdecl, force_align_arg_pointer))

namespace qdsim {

// ---- transcript.cpp: everything printed on stdout ----------------------

// One event line at the current depth.
void event(const char *format, ...) __attribute__((format(printf, 1, 2)));
// A script line as read, before its events.
void echo(const std::string &line);
// Events printed while a Nest lives sit one level deeper (a frame's draw
// calls, what happens inside a callback).
struct Nest {
    Nest();
    ~Nest();
};
// A C-like quoted string of at most `limit` bytes; "null" for a null pointer.
std::string quote(const char *text, size_t limit = 1024);
std::string colour(uint32_t argb);

// ---- main.cpp: the script being played ------------------------------------

// Stops with "SCRIPT:LINE: message" on stderr and exit status `status`.
[[noreturn]] void fail(int status, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Directories searched for a relative path of `load`, after the current one.
std::vector<std::string> &library_dirs();

// ---- symbols.cpp: names of the module's code addresses --------------------

// Reads the COFF symbol table of the module file mapped at `base`.
void read_symbols(const std::string &file, uint32_t base);
// The module's symbol at exactly this address ("modal_action"), or "".
std::string symbol_at(uint32_t address);
// The symbol, or the address in hex when there is none.
std::string code_name(uint32_t address);

// ---- patch_loader.cpp: the patch loader's side ---------------------------

// Loads the module as the loader does; false with the loader's message.
bool load_module(const std::string &file, std::string &error);
pe::Module *module();
void apply();
void add_proxy(const std::string &name, int abi, int result);
// Where loaded modules say they live: the directory of the executable.
std::string game_path(const std::string &file);

// ---- providers.cpp: provider DLLs and the traced callbacks ----------------

void install_registration_shims();
void load_provider(const std::string &path);
void call_export(const std::string &dll, const std::string &name);

// ---- windows.cpp: the stand-ins' side of the transcript ------------------

// Exit statuses of a script that a patch stopped.
enum { EXIT_UNPROVIDED = 4, EXIT_WAITS_FOREVER = 5 };
// The game's directory on the host, the transcript lines of the stand-ins,
// and stubs for imports qdsim does not provide.
void set_up_windows(const std::string &game_dir);
// Prints every function and data qdsim provides, "DLL!Name" a line.
void list_imports();

// ---- cost.cpp: --cost ----------------------------------------------------

// From now on every pass into the module is marked for the instruction
// trace, and the module's allocations are counted.
void enable_cost(pe::Module *module);
// sim::call; in --cost mode between the trace's marks, followed by a
// "cost PASS" line.
sim::Regs call_module(const char *pass, uint32_t address, sim::Regs in);
void report_allocations();

// ---- game.cpp: the simulated game around the menu ------------------------

void start_game();
void build_options_page();
void key(int32_t code);
void select(int32_t item);
void type_text(const std::string &text);
void mouse_move(int32_t x, int32_t y);
void mouse_button(bool down);
void frames(int count);
void print_state();
void set_fade(int32_t alpha);
// The x87 control word every later pass of the game runs with.
void set_fpu(uint16_t control);

} // namespace qdsim
