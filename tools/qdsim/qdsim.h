// qdsim: plays a script against the shipped tarvel_options.vrx inside the
// simulated game and prints what happens.  The parts share this header.
#pragma once
#include <stdint.h>
#include <initializer_list>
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
// While on, nothing is printed (--check's run after a restart).
void set_quiet(bool on);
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
// A page's "id" or "group/id" as a transcript line shows it: escaped, so that
// an id holding a line break cannot start a line of its own.
std::string shown_label(const std::string &label);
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
// crashed with signal N", with the innermost CrashPlace, and exits with 3;
// a call into a DLL that runs past the time limit prints "ORIGIN: no answer
// within N seconds" with its CrashPlace, and exits with EXIT_TIME_LIMIT.
void catch_crashes();
// Seconds a call into a DLL may take (0: no limit); set before catch_crashes.
const double DEFAULT_TIME_LIMIT = 5;
void set_time_limit(double seconds);
// From now on a provider's fault that the module's guard takes is named as a
// crash (on stderr, and as a "fault:" line in the transcript) and the script
// plays on; without this call it ends qdsim as any crash does (--check).
void play_on_after_guarded_faults();
// How many such faults there were: the script's exit status is then 3.
int guarded_faults();
// DLL code called msvcrt's abort: "ORIGIN: DLL called abort[ in PLACE]: ..."
// with what ends a mingw build that way, and exit with 3.
[[noreturn]] void aborted(const char *dll);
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
    void enter();
    CrashPlace(const CrashPlace &) = delete;
    CrashPlace &operator=(const CrashPlace &) = delete;
    char text[256];
    bool loading;
    const CrashPlace *outer;
};

// ---- check.cpp: --check --------------------------------------------------

// The exit status of --check when it found refusals, warnings, errors or missing exports.
const int CHECK_FOUND = 5;
// Loads each DLL and calls its exports (PATCH.dll EXPORT..., or
// PATCH.dll:EXPORT[,EXPORT] for each DLL), opens everything they
// registered, stores every value again, then a new one that a restart of
// the game must bring back, and answers the exit status.
int run_check(const std::vector<std::string> &args);
// A scratch copy of the game's directory for --check to play in, so that
// the values it stores leave the author's files as they were; removed at
// the end of the check.
std::string scratch_game_dir(const std::string &game_dir);

// ---- contract.cpp: calls into a provider ---------------------------------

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

// ---- runtime_dlls.cpp: imports the game's folder will not have ------------

// A load_fault for each import of a compiler's runtime DLL, with the link
// flags that remove it.
int check_runtime_imports(const std::string &file);
int fault_count();

// ---- get_cost.cpp: file, registry and wait calls inside get ---------------

// The address to bind for an import `name` of a stand-in: a counting
// trampoline for the functions whose cost an author should see.
void *count_import(const char *name, void *address);
// Around each get, and around each frame: at the frame's end a warning
// names each get that made such calls, with their count in the frame.
void get_starts();
void get_ended(const std::string &who);
void frame_costs_begin();
void frame_costs_end();

// ---- symbols.cpp: names of the module's code addresses --------------------

// Reads the COFF symbol table of the module file mapped at `base`.
void read_symbols(const std::string &file, uint32_t base);
// The module's symbol at exactly this address ("modal_action"), or "".
std::string symbol_at(uint32_t address);
// The symbol, or the address in hex when there is none.
std::string code_name(uint32_t address);

// A file's bytes; empty when it cannot be read.
std::vector<uint8_t> file_contents(const std::string &path);

// ---- code_lines.cpp: where in a patch's source an address lies -----------

// Reads the functions (COFF symbols) and the DWARF line table of the DLL
// `name` loaded from `file` at `base`.
void read_code_lines(const std::string &file, const std::string &name, uint32_t base);
struct CodeLine {
    const char *dll;      // null: in no DLL read
    uint32_t dll_offset;  // from the DLL's load address
    const char *function; // null when unknown
    uint32_t function_offset;
    const char *file; // null without line information
    uint32_t line;
};
// Looks the address up without allocating (for the crash handler); false
// outside every DLL read.
bool code_line(uint32_t address, CodeLine &out);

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
// False, under --check, when Windows would not load it (see runtime_dlls.cpp).
bool load_provider(const std::string &path);
// Calls the export and prints its result; false, after a warning when the
// DLL exports it under a C++ or stdcall name, when there is no such export.
bool call_export(const std::string &dll, const std::string &name);
// An accepted registration, as the root list orders it.
struct Registered {
    std::string id, name;
    std::vector<uint32_t> field_counts; // of each page
    bool group;
    std::string dll; // who registered it
    // Each page as the module sees it, its get and set traced (null when
    // qdsim had no room to trace it), and the slider of each of its fields.
    std::vector<const QdOptionsPage *> pages;
    std::vector<const QdOptionsSlider *const *> sliders;
};
// Every registration the module accepted, in the order they came.
const std::vector<Registered> &registrations();
int refusal_count();
// GetModuleHandleA and GetProcAddress calls of provider code that answered
// null, each as the author should read it.
const std::vector<std::string> &lookups_that_failed();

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
enum { EXIT_UNPROVIDED = 6, EXIT_WAITS_FOREVER = 7, EXIT_TIME_LIMIT = 8 };
// The game's directory on the host, the transcript lines of the stand-ins,
// and stubs for imports qdsim does not provide.
void set_up_windows(const std::string &game_dir);
// Prints every function and data qdsim provides, "DLL!Name" a line.
void list_imports();
// How many file or ini paths the stand-ins refused as outside the game's
// directory: --check counts them as findings.
int refused_path_count();

// ---- patch_output.cpp: what a patch says under --check -------------------

// From now on what DLL code prints is collected, and shown by
// show_patch_output as "WHO printed: LINE" lines.
void collect_patch_output();
void show_patch_output(const char *who);
// The same, as it is, on stderr: for a crash, whose handler formats nothing.
void spill_patch_output();
// A debug string: a transcript line; under --check a notice, or a warning
// for what the C++ layer says of a value it could not take.
void debug_string(const std::string &caller, const std::string &function, const std::string &text);

// ---- interactive.cpp: --interactive, one JSON record a step --------------

// Takes standard output for the records; DLL code's output is collected for
// them.  False, with the reason on stderr, when that cannot be set up.
bool start_interactive();
bool interactive();
// A transcript line, into the step rather than onto stdout.
void step_line(const std::string &line);
// Whether a debug string goes into the step: false once the step holds its
// cap of them (always true outside --interactive).
bool step_debug_line();
// A value `get` gave, for the step's record; `field` is the page's record of
// it (null when the index is not one of the page's fields).
void step_value(const std::string &page, const QdOptionsField *field, int32_t index, const QdOptionsValue &value);
// Writes the record of the script line played (its number and text) and flushes it.
void end_step(int number, const std::string &line);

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
// `picture FILE`: the frame drawn last, written to FILE as --svg writes one.
void write_picture(const std::string &file);
// Writes the storyboard, with `ending` when the script stopped early; false
// (with the message on stderr) when the file cannot be written.
bool finish_storyboard(const std::string &ending);

// ---- game.cpp: the simulated game around the menu ------------------------

void start_game();
void build_options_page();
void key(int32_t code);
void select(int32_t item);
// Selects the row of the open list with exactly this label and presses
// Enter; a script error, listing the rows, when none has it.
void choose(const std::string &label);
void type_text(const std::string &text);
void mouse_move(int32_t x, int32_t y);
void mouse_button(bool down);
void frames(int count);
void print_state();
// Whether the game has a modal open (the menu, or its text box).
bool modal_is_open();
// What a player sees of the game: the modal open ("none", "list" or "text"),
// the text box's heading, buffer and limit, the options page's appended item.
struct GameView {
    const char *modal;
    bool text_box;
    std::string heading, buffer;
    int32_t limit;
    bool entry;
    std::string entry_label;
    // The open list's rows, as the game's item_rects hold them: x, y, width, height.
    std::vector<std::vector<int32_t>> rows;
    int32_t mouse_x, mouse_y; // the game's pointer
};
GameView game_view();
void set_fade(int32_t alpha);
// The x87 control word every later pass of the game runs with.
void set_fpu(uint16_t control);

} // namespace qdsim
