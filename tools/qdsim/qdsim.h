// qdsim: plays a script against the shipped tarvel_options.vrx inside the
// simulated game and prints what happens.  The parts share this header.
#pragma once
#include <stdint.h>
#include <string>
#include <vector>
#include "picture.h"
#include "qd_options.h"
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
// An event that --check prints too: what a provider's author must see.
void notice(const char *format, ...) __attribute__((format(printf, 1, 2)));
// A line under the notice before it (a reason of a refusal).
void detail(const char *format, ...) __attribute__((format(printf, 1, 2)));
// "warning: ..." at the current depth, counted for --check.
void warning(const char *format, ...) __attribute__((format(printf, 1, 2)));
int warning_count();
// From now on only notices, details and warnings are printed (--check).
void set_brief();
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
// The same without the quotes: \" and \\, and \xNN for other bytes outside
// printable ASCII and for the bytes in `also`.
std::string escape(const char *text, size_t limit, const char *also);
std::string colour(uint32_t argb);

// ---- main.cpp: the script being played ------------------------------------

// Exit statuses of qdsim's own findings; those of --check and of a patch
// that stopped the script are beside their reporters below.
enum {
    EXIT_NOT_LOADED = 1,  // a DLL could not be loaded
    EXIT_BAD_SCRIPT = 2,  // a bad script line or command line
    EXIT_CRASHED = 3,     // the process crashed
    EXIT_NOT_WRITTEN = 4, // a picture or the storyboard cannot be written
};

// Stops with "SCRIPT:LINE: message" on stderr and exit status `status`.
[[noreturn]] void fail(int status, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Directories searched for a relative path of `load`, after the current one.
std::vector<std::string> &library_dirs();
// The script as named on the command line, and the line being played.
const std::string &script_name();
int script_line();

// What --check was doing, for the message of a crash; "" when nothing.
void set_check_stage(const std::string &stage);

// ---- crash.cpp: the message of a crash -------------------------------------

// From now on a fault (SIGSEGV, SIGBUS, SIGILL, SIGFPE) prints "ORIGIN:
// crashed with signal N", with the innermost CrashPlace, and exits with 3.
void catch_crashes();
// ORIGIN: "SCRIPT:LINE", or what --check is doing.
void set_crash_origin(const std::string &text);
// What qdsim is calling while one lives: a crash is " in TEXT"
// ("my_patch.dll!MyPatch_Register").  Made before the call, so that the
// handler only writes it.
struct CrashPlace {
    CrashPlace(const char *format, ...) __attribute__((format(printf, 2, 3)));
    // Loading FILE: " in NAME's DllMain" while a DLL's entry point runs,
    // else " while loading FILE".
    enum Loading { LOADING };
    CrashPlace(Loading, const std::string &file);
    ~CrashPlace();
    CrashPlace(const CrashPlace &) = delete;
    CrashPlace &operator=(const CrashPlace &) = delete;
    char text[256];
    bool loading;
    const CrashPlace *outer;
};

// ---- check.cpp: --check --------------------------------------------------

// The exit status of --check when it found refusals, warnings or missing exports.
const int CHECK_FOUND = 5;
// Loads the DLL, calls the exports, opens everything they registered and
// answers the exit status.
int run_check(const std::string &dll, const std::vector<std::string> &exports);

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
// The module, or null while it is not loaded (--no-module).
pe::Module *module();
void apply();
void add_proxy(const std::string &name, int abi, int result);
// Where loaded modules say they live: the directory of the executable.
std::string game_path(const std::string &file);

// ---- providers.cpp: provider DLLs and the traced callbacks ----------------

void install_registration_shims();
void load_provider(const std::string &path);
// Calls the export and prints its result; false, after a warning when the
// DLL exports it under a C++ or stdcall name, when there is no such export.
bool call_export(const std::string &dll, const std::string &name);
// An accepted registration, as the root list orders it.
struct Registered {
    std::string id, name;
    std::vector<uint32_t> field_counts; // of each page
    bool group;
    std::string dll; // who registered it
};
// Every registration the module accepted, in the order they came.
const std::vector<Registered> &registrations();
int refusal_count();

// ---- diagnose.cpp: what a provider's author is told ------------------------

// The DLL's file name; "an unknown caller" for null.
std::string dll_name(const pe::Module *m);
// Where `p` lies, seen from `owner`: "" inside its image, else "in NAME's
// image", "on the stack", "on the heap" or "in memory allocated at run time".
std::string place_of(const void *p, const pe::Module *owner);
// Inside a loaded image, on the stack or on the heap: safe to read.
bool known_memory(const void *p);
// Every rule a description breaks, one line each ("page 1 "audio", field 2
// "volume": REASON (VALUE)"), by the module's own validation walked whole.
std::vector<std::string> page_reasons(int32_t version, const QdOptionsPage *page);
std::vector<std::string> group_reasons(int32_t version, const QdOptionsGroup *group, QdOptionsSliderTable sliders,
                                       uint32_t max_fields);
// Warnings for each record, array and string of a valid description that
// lies outside the registering DLL's image.
void check_page_records(const QdOptionsPage *page, const pe::Module *owner);
void check_group_records(const QdOptionsGroup *group, QdOptionsSliderTable sliders, const pe::Module *owner);
// One answer of a provider's get, as the module received it.
struct Answer {
    const QdOptionsPage *page; // the provider's own record
    int32_t field;
    const QdOptionsValue *value;
    const QdOptionsSlider *slider; // the field's slider, for a slider field
    const pe::Module *owner;
    std::string label; // "id" or "group/id"
};
// Warnings, once for each field and fault, for what a player would see wrongly.
void check_answer(const Answer &a);

// ---- windows.cpp: the stand-ins' side of the transcript ------------------

// Exit statuses of a script that a patch stopped.
enum { EXIT_UNPROVIDED = 6, EXIT_WAITS_FOREVER = 7 };
// The game's directory on the host, the transcript lines of the stand-ins,
// and stubs for imports qdsim does not provide.
void set_up_windows(const std::string &game_dir);
// Prints every function and data qdsim provides, "DLL!Name" a line.
void list_imports();
// How many file or ini paths the stand-ins refused as outside the game's
// directory: --check counts them as findings.
int refused_path_count();

// ---- cost.cpp: --cost ----------------------------------------------------

// From now on every pass into the module is marked for the instruction
// trace, and the module's allocations are counted.
void enable_cost(pe::Module *module);
// sim::call; in --cost mode between the trace's marks, followed by a
// "cost PASS" line.
sim::Regs call_module(const char *pass, uint32_t address, sim::Regs in);
void report_allocations();

// ---- drawing.cpp: the frames as pictures ---------------------------------

// The stand-in font's size, for the pictures and the width warnings.
void set_font_size(double pixels);
// --svg DIR: each frame as DIR/frame-NNNN.svg.  False (with the message on
// stderr) when DIR cannot be made.
bool write_svgs_to(const std::string &dir);
// --html FILE: the storyboard, written by finish_storyboard.  False (with the
// message on stderr) when FILE cannot be written.
bool write_storyboard_to(const std::string &file);
// Every transcript line, for the storyboard: a script line as read, and an
// event line as printed.
void story_line(const std::string &line);
void story_event(const std::string &line);
// A frame of the game's drawing: its draw calls between the two.  end_frame
// prints the width warnings and makes the pictures.
void begin_frame(int32_t fade);
void frame_draw(const picture::Draw &draw);
void frame_game_modal();
void end_frame();
// The picture of the last frame drawn, when one was drawn since the last
// call (--interactive).
bool take_frame_svg(std::string &svg);
// Writes the storyboard, with `ending` when the script stopped early; false
// (with the message on stderr) when the file cannot be written.
bool finish_storyboard(const std::string &ending);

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
// Whether the game has a modal open (the menu, or its text box).
bool modal_is_open();
void set_fade(int32_t alpha);
// The x87 control word every later pass of the game runs with.
void set_fpu(uint16_t control);

} // namespace qdsim
