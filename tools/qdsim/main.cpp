// qdsim [--vrx PATH] [--exe PATH] [--game-dir DIR] [--write-dir DIR] [-L DIR]... [--time-limit SECONDS]
//       [--cost] [--no-module] [--svg DIR] [--html FILE] [--font-size PX] SCRIPT
// qdsim [--vrx PATH] [--exe PATH] [--game-dir DIR] [--write-dir DIR] [-L DIR]... [--time-limit SECONDS]
//       --check PATCH.dll EXPORT...
// qdsim [OPTIONS...] --check PATCH.dll:EXPORT[,EXPORT]...
// qdsim --list-imports
// qdsim --interactive [OPTIONS...] [-]
// qdsim --help | --version
//
// Loads the simulated game and tarvel_options.vrx, plays SCRIPT ("-": standard
// input) line by line and prints the transcript on stdout.  Exit status 0 when
// the script ran to its end, 1 when a DLL could not be loaded, 2 for a bad
// script line, 3 when the process crashed (or a callback broke what the game
// relies on), 4 when a picture or the storyboard
// cannot be written, 5 with --check when it found refusals, warnings, errors or
// missing exports, 6 when a patch called a function qdsim does not provide,
// 7 when it waited forever, 8 when a call into a DLL ran past the time limit
// (--time-limit SECONDS).  See README.md.
#include <ctype.h>
#include <errno.h>
#include <signal.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <unistd.h>
#include <sys/stat.h>
#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>
#include <string>
#include "formatted.h"
#include "bridge/asm.h"
#include "bridge/game.h"
#include "codec/text_codec.h"
#include "loader/loader.h"
#include "windows/host.h"
#include "script.h"
#include "check.h"
#include "contract.h"
#include "cost.h"
#include "crash.h"
#include "drawing.h"
#include "exit_status.h"
#include "interactive.h"
#include "patch_loader.h"
#include "providers.h"
#include "runtime_dlls.h"
#include "screens.h"
#include "transcript.h"
#include "windows.h"
#include "sim/sim.h"

namespace qdsim {

namespace {

std::string script = "-";
int line_number;
std::vector<std::string> dirs;
std::string vrx;
bool cost;
std::string check_stage; // under --check; the script's line otherwise

// The module qdsim runs unless --vrx names one: tarvel_options.vrx beside
// qdsim's own file, as an unpacked SDK has it, else the one it was built
// with, found from qdsim's folder so that no build path is written into it.
std::string default_vrx() {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string dir = n > 0 ? std::string(self, size_t(n)) : std::string("./");
    dir.erase(dir.rfind('/') + 1);
    if (access((dir + "tarvel_options.vrx").c_str(), F_OK) == 0)
        return dir + "tarvel_options.vrx";
    std::string up = QD_VRX_FROM_QDSIM;
    while (up.compare(0, 3, "../") == 0 && dir.size() > 1) {
        dir.erase(dir.rfind('/', dir.size() - 2) + 1);
        up.erase(0, 3);
    }
    return dir + up;
}

// The usage: on stdout for --help, else on stderr with exit status 2.
void usage(FILE *to = stderr) {
    fprintf(to,
            "usage: qdsim [--vrx PATH] [--exe PATH] [--game-dir DIR] [--write-dir DIR] [-L DIR]...\n"
            "             [--time-limit SECONDS] [--cost] [--no-module] [--svg DIR] [--html FILE] [--font-size PX]\n"
            "             SCRIPT\n"
            "       qdsim [--vrx PATH] [--exe PATH] [--game-dir DIR] [--write-dir DIR] [-L DIR]...\n"
            "             [--time-limit SECONDS] --check PATCH.dll EXPORT...\n"
            "       qdsim [OPTIONS...] --check PATCH.dll:EXPORT[,EXPORT]...\n"
            "       qdsim --list-imports\n"
            "       qdsim --interactive [OPTIONS...] [-]\n"
            "       qdsim --help | --version\n");
    if (to == stderr)
        exit(EXIT_BAD_SCRIPT);
}

[[noreturn]] void bad_option(const std::string &problem) {
    fprintf(stderr, "qdsim: %s\n", problem.c_str());
    usage();
    exit(EXIT_BAD_SCRIPT);
}

const char *value_of(const char *option, const char *value) {
    if (!value)
        bad_option(std::string(option) + " needs a value");
    return value;
}

// Where a message is from: "SCRIPT:LINE", or "qdsim --check" with what it was doing.
std::string origin() {
    if (line_number)
        return script + ":" + std::to_string(line_number);
    return check_stage.empty() ? "qdsim" : "qdsim --check, " + check_stage;
}

// The loader loads the module: now, or at the script's `module` line.
void start_module() {
    std::string error;
    if (!load_module(vrx, error)) {
        fflush(stdout);
        fprintf(stderr, "%s: %s\n", origin().c_str(), error.c_str());
        finish_storyboard(origin() + ": " + error);
        exit(EXIT_NOT_LOADED);
    }
    install_registration_shims();
    if (cost)
        enable_cost(module());
}

// Words are parted by blanks and tabs, the only white space a script line holds.
const char BLANKS[] = " \t";

std::vector<std::string> words(const std::string &text) {
    std::vector<std::string> out;
    for (size_t at = text.find_first_not_of(BLANKS); at != std::string::npos;) {
        size_t end = text.find_first_of(BLANKS, at);
        out.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? end : text.find_first_not_of(BLANKS, end);
    }
    return out;
}

// A script is text: a control character (a NUL, a vertical tab, a form
// feed...) stops the script at its line, which names it.
void refuse_control_characters(const std::string &line) {
    for (size_t i = 0; i < line.size(); i++) {
        unsigned char c = line[i];
        if ((c < 0x20 && c != '\t') || c == 0x7f)
            fail(EXIT_BAD_SCRIPT, "control character 0x%02x at column %zu: a script holds text, blanks and tabs only",
                 c, i + 1);
    }
}

// Decimal, or hexadecimal after 0x; a leading zero does not make it octal,
// so "mouse 080 090" is what it looks like.
int32_t number(const std::string &text) {
    char *end;
    errno = 0;
    size_t digits = text[0] == '-' || text[0] == '+';
    bool hex = text.size() > digits + 1 && text[digits] == '0' && (text[digits + 1] | 0x20) == 'x';
    long long v = strtoll(text.c_str(), &end, hex ? 16 : 10);
    if (text.empty() || *end || errno || v < INT32_MIN || v > UINT32_MAX)
        fail(EXIT_BAD_SCRIPT, "not a number: %s", text.c_str());
    return int32_t(uint32_t(v));
}

// A key by name or number; false, with a warning naming the keys, for any other word.
bool key_code(const std::string &name, int32_t &code) {
    for (const KeyName &k : KEY_NAMES)
        if (strcasecmp(name.c_str(), k.name) == 0) {
            code = k.code;
            return true;
        }
    if (strchr("0123456789-", name[0])) {
        code = number(name);
        return true;
    }
    warning("unknown key %s, not pressed: the keys are Enter, Escape, Left, Right, Up, Down or a number", name.c_str());
    return false;
}

// Whether the line is UTF-8 with a character beyond ASCII: its texts are
// then characters (what an editor and the live preview write), each typed as
// its byte in the game's code page 1252; any other line's bytes are that
// code page's already.
bool utf8_line(const std::string &line) {
    bool beyond_ascii = false;
    const uint8_t *s = (const uint8_t *)line.data();
    for (size_t i = 0; i < line.size();) {
        pe::Utf8Char c = pe::decode_utf8(s + i, line.size() - i);
        if (!c.valid)
            return false;
        beyond_ascii = beyond_ascii || c.code >= 0x80;
        i += size_t(c.length);
    }
    return beyond_ascii;
}

// `type` takes the rest of the line; quotes keep blanks at its ends, and
// "" is the empty text.  Inside quotes \" and \\ stand for " and \, and
// \xNN for the byte NN, as the transcript quotes texts: a script stays
// ASCII and still types any byte of the game's code page.  False, with the
// first character code page 1252 has no byte for, when `rest` holds one.
bool text_argument(const std::string &rest, std::string &out, uint32_t &missing) {
    bool utf8 = utf8_line(rest);
    bool quoted = rest.size() >= 2 && rest.front() == '"' && rest.back() == '"';
    size_t end = quoted ? rest.size() - 1 : rest.size();
    out.clear();
    for (size_t i = quoted ? 1 : 0; i < end; i++) {
        if (quoted && rest[i] == '\\' && i + 2 < rest.size() && (rest[i + 1] == '"' || rest[i + 1] == '\\')) {
            i++;
        } else if (quoted && rest[i] == '\\' && i + 4 < rest.size() && rest[i + 1] == 'x' &&
                   isxdigit((unsigned char)rest[i + 2]) && isxdigit((unsigned char)rest[i + 3])) {
            out += char(strtol(rest.substr(i + 2, 2).c_str(), nullptr, 16));
            i += 3;
            continue;
        } else if (utf8 && (unsigned char)rest[i] >= 0x80) {
            pe::Utf8Char c = pe::decode_utf8((const uint8_t *)rest.data() + i, rest.size() - i);
            int byte = pe::cp1252_of_unicode(c.code);
            if (byte < 0) {
                missing = c.code;
                return false;
            }
            out += char(byte);
            i += size_t(c.length) - 1;
            continue;
        }
        out += rest[i];
    }
    return true;
}

// A number option's value within [low, high]; anything else ends qdsim
// with the usage status and `what` the option takes.
double ranged(const char *option, const char *text, double low, double high, const char *what) {
    char *end;
    double v = strtod(text, &end);
    if (end == text || *end || !(v >= low && v <= high)) {
        fprintf(stderr, "qdsim: %s takes %s, not %s\n", option, what, text);
        exit(EXIT_BAD_SCRIPT);
    }
    return v;
}

// --font-size: pixels, from a glyph too small to read to one taller than a row.
double font_size(const char *text) { return ranged("--font-size", text, 4, 64, "pixels from 4 to 64"); }

// --time-limit: seconds a call into a DLL may run; 0 for no limit.
double time_limit(const char *text) {
    return ranged("--time-limit", text, 0, 86400, "seconds from 0 (no limit) to 86400");
}

// ---- the script's commands --------------------------------------------------

// A command's words after its name, and the whole line (`type` takes its rest).
struct Line {
    const std::vector<std::string> &args;
    const std::string &text;
};

void load_command(const Line &l) { load_provider(l.args[0]); }

void call_command(const Line &l) {
    if (!call_export(l.args[0], l.args[1]))
        fail(EXIT_BAD_SCRIPT, "%s has no export %s", l.args[0].c_str(), l.args[1].c_str());
}

void module_command(const Line &) {
    if (module())
        fail(EXIT_BAD_SCRIPT, "tarvel_options.vrx is loaded already");
    start_module();
    event("loaded tarvel_options.vrx");
}

void apply_command(const Line &) { apply(); }

void proxy_command(const Line &l) { add_proxy(l.args[0], number(l.args[1]), number(l.args[2])); }

void options_command(const Line &) { build_options_page(); }

void key_command(const Line &l) {
    int32_t code;
    if (key_code(l.args[0], code))
        key(code);
}

void select_command(const Line &l) { select(number(l.args[0])); }

void type_command(const Line &l) {
    size_t at = l.text.find_first_of(BLANKS);
    std::string text;
    uint32_t missing = 0;
    if (at != std::string::npos && !text_argument(l.text.substr(l.text.find_first_not_of(BLANKS, at)), text, missing))
        warning("type: the game's text box takes the characters of code page 1252, not U+%04X: nothing typed", missing);
    else
        type_text(text);
}

// The rest of the line, as `type` reads it: a label may hold blanks.
void choose_command(const Line &l) {
    size_t at = l.text.find_first_of(BLANKS);
    if (at == std::string::npos)
        fail(EXIT_BAD_SCRIPT, "usage: choose \"Label\"");
    std::string label;
    uint32_t missing = 0;
    if (!text_argument(l.text.substr(l.text.find_first_not_of(BLANKS, at)), label, missing))
        fail(EXIT_BAD_SCRIPT, "choose: the game's labels are code page 1252, which has no U+%04X", missing);
    choose(label);
}

void mouse_command(const Line &l) { mouse_move(number(l.args[0]), number(l.args[1])); }

void press_command(const Line &) { mouse_button(true); }

void release_command(const Line &) { mouse_button(false); }

void frame_command(const Line &l) {
    int n = l.args.empty() ? 1 : number(l.args[0]);
    if (n < 1 || n > 1000)
        fail(EXIT_BAD_SCRIPT, "frame count out of range: %d", n);
    frames(n);
}

void state_command(const Line &) { print_state(); }

void picture_command(const Line &l) { write_picture(l.args[0]); }

void fade_command(const Line &l) {
    int32_t alpha = number(l.args[0]);
    if (alpha < 0 || alpha > 255)
        fail(EXIT_BAD_SCRIPT, "fade: ALPHA is 0 to 255, not %s", l.args[0].c_str());
    set_fade(alpha);
}

void fpu_command(const Line &l) {
    static const struct {
        const char *name;
        uint16_t control;
    } words[] = {{"single", X87_SINGLE}, {"double", X87_DOUBLE}, {"extended", X87_EXTENDED}};
    for (const auto &w : words)
        if (l.args[0] == w.name) {
            set_fpu(w.control);
            return;
        }
    fail(EXIT_BAD_SCRIPT, "fpu: single, double or extended, not %s", l.args[0].c_str());
}

// Every command: its name, how many words follow it (`type` counts none: it
// takes the rest of the line as it is), and its usage.
const struct Command {
    const char *name;
    size_t low, high;
    const char *usage;
    void (*run)(const Line &);
} commands[] = {
    {"load", 1, 1, "load PATH", load_command},
    {"call", 2, 2, "call DLL EXPORT", call_command},
    {"module", 0, 0, "module", module_command},
    {"apply", 0, 0, "apply", apply_command},
    {"proxy", 3, 3, "proxy NAME ABI RESULT", proxy_command},
    {"options", 0, 0, "options", options_command},
    {"key", 1, 1, "key Enter|Escape|Left|Right|Up|Down|NUMBER", key_command},
    {"select", 1, 1, "select N", select_command},
    {"choose", 0, SIZE_MAX, "choose \"Label\"", choose_command},
    {"type", 0, SIZE_MAX, "type TEXT", type_command},
    {"mouse", 2, 2, "mouse X Y", mouse_command},
    {"press", 0, 0, "press", press_command},
    {"release", 0, 0, "release", release_command},
    {"frame", 0, 1, "frame [N]", frame_command},
    {"state", 0, 0, "state", state_command},
    {"picture", 1, 1, "picture FILE", picture_command},
    {"fade", 1, 1, "fade ALPHA", fade_command},
    {"fpu", 1, 1, "fpu single|double|extended", fpu_command},
};

void play(const std::string &raw) {
    std::string line = raw;
    if (!line.empty() && line.back() == '\r') // a line of a Windows text file
        line.pop_back();
    refuse_control_characters(line);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
        line.pop_back();
    size_t start = line.find_first_not_of(BLANKS);
    if (start == std::string::npos)
        return;
    line.erase(0, start);
    set_crash_origin(origin());
    echo(line);
    if (line[0] == '#')
        return;
    sim::clear_log(); // the simulated game's record of calls, unused here
    std::vector<std::string> w = words(line);
    for (const Command &c : commands)
        if (w[0] == c.name) {
            std::vector<std::string> args(w.begin() + 1, w.end());
            if (args.size() < c.low || args.size() > c.high)
                fail(EXIT_BAD_SCRIPT, "usage: %s", c.usage);
            c.run(Line{args, line});
            return;
        }
    fail(EXIT_BAD_SCRIPT, "unknown command: %s", w[0].c_str());
}

} // namespace

void fail(int status, const char *format, ...) {
    fflush(stdout);
    va_list args;
    va_start(args, format);
    std::string message = vformatted(format, args);
    va_end(args);
    fprintf(stderr, "%s: %s\n", origin().c_str(), message.c_str());
    finish_storyboard(origin() + ": " + message);
    exit(status);
}

void set_check_stage(const std::string &stage) {
    check_stage = stage;
    set_crash_origin(origin());
}

std::vector<std::string> &library_dirs() { return dirs; }

const std::string &script_name() { return script; }

int script_line() { return line_number; }

// What the options set; the script (or --check's DLL) comes after them.
struct Options {
    std::string exe, svg_dir, html_file, game_dir = "qdsim-game", write_dir;
    bool with_module = true, check = false, interactive = false;
};

// An option: a flag, one that takes a value, or one that does its work and
// ends qdsim with status 0 (--help).
struct Option {
    const char *name;
    enum Kind { FLAG, VALUE, ENDS } kind;
    void (*run)(Options &options, const char *value, int argc);
};
const Option OPTIONS[] = {
    {"--help", Option::ENDS, [](Options &, const char *, int) { usage(stdout); }},
    {"--version", Option::ENDS, [](Options &, const char *, int) { printf("qdsim %s\n", QD_VERSION); }},
    {"--list-imports", Option::ENDS,
     [](Options &, const char *, int argc) {
         if (argc != 2)
             bad_option("--list-imports takes no other argument");
         list_imports();
     }},
    {"--cost", Option::FLAG, [](Options &, const char *, int) { cost = true; }},
    {"--no-module", Option::FLAG, [](Options &o, const char *, int) { o.with_module = false; }},
    {"--interactive", Option::FLAG, [](Options &o, const char *, int) { o.interactive = true; }},
    {"--check", Option::FLAG, [](Options &o, const char *, int) { o.check = true; }},
    {"--vrx", Option::VALUE, [](Options &, const char *v, int) { vrx = v; }},
    {"--exe", Option::VALUE, [](Options &o, const char *v, int) { o.exe = v; }},
    {"--game-dir", Option::VALUE, [](Options &o, const char *v, int) { o.game_dir = v; }},
    {"--write-dir", Option::VALUE, [](Options &o, const char *v, int) { o.write_dir = v; }},
    {"-L", Option::VALUE, [](Options &, const char *v, int) { dirs.push_back(v); }},
    {"--svg", Option::VALUE, [](Options &o, const char *v, int) { o.svg_dir = v; }},
    {"--html", Option::VALUE, [](Options &o, const char *v, int) { o.html_file = v; }},
    {"--font-size", Option::VALUE, [](Options &, const char *v, int) { set_font_size(font_size(v)); }},
    {"--time-limit", Option::VALUE, [](Options &, const char *v, int) { set_time_limit(time_limit(v)); }},
};

} // namespace qdsim

int main(int argc, char **argv) {
    using namespace qdsim;
    Options o;
    // Options come before the script (or --check's DLL); --check ends them.
    int i = 1;
    for (; i < argc && argv[i][0] == '-' && argv[i][1] && !o.check; i++) {
        const char *name = argv[i];
        const Option *option = nullptr;
        for (const Option &candidate : OPTIONS)
            if (strcmp(name, candidate.name) == 0)
                option = &candidate;
        if (!option)
            bad_option(std::string("unknown option ") + name);
        const char *value = nullptr;
        if (option->kind == Option::VALUE)
            value = value_of(name, ++i < argc ? argv[i] : nullptr);
        option->run(o, value, argc);
        if (option->kind == Option::ENDS)
            return 0;
    }
    // --interactive reads standard input only.
    bool script_given = o.interactive ? i == argc || (i + 1 == argc && strcmp(argv[i], "-") == 0) : i + 1 == argc;
    if (o.check && (argc == i || (argc - i < 2 && exports_colon(argv[i]) == std::string::npos)))
        bad_option("--check needs PATCH.dll and at least one EXPORT, or PATCH.dll:EXPORT[,EXPORT]...");
    if (o.check && (cost || !o.with_module || o.interactive))
        bad_option(std::string("--check does not go with ") +
                   (cost             ? "--cost"
                    : !o.with_module ? "--no-module"
                                     : "--interactive") +
                   ": it loads the module itself and plays no script");
    if (!o.check && !script_given)
        bad_option(o.interactive ? "--interactive reads the script from standard input: give no SCRIPT, or -"
                   : i == argc   ? "no SCRIPT: give a script file, or - for standard input"
                                 : "one SCRIPT only, and options before it: " + std::string(argv[i + 1]));
    if (!o.svg_dir.empty() && !write_svgs_to(o.svg_dir))
        return EXIT_NOT_WRITTEN;
    if (!o.html_file.empty() && !write_storyboard_to(o.html_file))
        return EXIT_NOT_WRITTEN;

    std::ifstream file;
    std::istream *in = &std::cin;
    if (!o.check && !o.interactive && strcmp(argv[i], "-") != 0) {
        script = argv[i];
        struct stat st;
        if (stat(script.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            fprintf(stderr, "qdsim: cannot read %s: a folder, not a script\n", script.c_str());
            return EXIT_BAD_SCRIPT;
        }
        file.open(script);
        if (!file) {
            fprintf(stderr, "qdsim: cannot read %s: %s\n", script.c_str(), strerror(errno));
            return EXIT_BAD_SCRIPT;
        }
        in = &file;
    }
    if (o.interactive) {
        if (!start_interactive())
            return EXIT_NOT_WRITTEN;
        // The program driving qdsim is its only reader: when it is gone, so
        // is qdsim, even inside a call that never returns.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
    }
    if (vrx.empty())
        vrx = default_vrx();
    catch_crashes();

    start_game();
    if (!o.exe.empty())
        pe::set_executable(o.exe, (void *)GAME_IMAGE_BASE);
    // --check works in a scratch copy of the game's directory; with
    // --write-dir the game's directory is only read, and what the run
    // writes (and every file it changes) lands in the write folder.
    set_up_windows(o.check ? scratch_game_dir(o.game_dir) : o.write_dir.empty() ? o.game_dir : o.write_dir);
    if (!o.check && !o.write_dir.empty())
        pe::set_game_layer(o.game_dir);
    if (o.with_module)
        start_module();
    if (o.check)
        return run_check(std::vector<std::string>(argv + i, argv + argc));
    // The module's guard carries the menu past a provider's fault or broken
    // calling convention, as in the game: the script plays on, each mistake
    // named where it happened, and the status says there was one.
    play_on_after_guarded_faults();
    go_on_after_faults();
    for (std::string line; std::getline(*in, line);) {
        line_number++;
        play(line);
        if (o.interactive)
            end_step(line_number, line);
        fflush(stdout);
    }
    if (in->bad())
        fail(EXIT_BAD_SCRIPT, "cannot read the script after this line: %s", strerror(errno));
    report_allocations();
    bool written = finish_storyboard("");
    return guarded_faults() || fault_count() ? EXIT_CRASHED : written ? 0 : EXIT_NOT_WRITTEN;
}
