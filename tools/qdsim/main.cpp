// qdsim [--vrx PATH] [--exe PATH] [--game-dir DIR] [-L DIR]... [--cost] [--no-module] [--svg DIR]
//       [--html FILE] [--font-size PX] SCRIPT
// qdsim [--vrx PATH] [--exe PATH] [--game-dir DIR] [-L DIR]... --check PATCH.dll EXPORT...
// qdsim --list-imports
// qdsim --interactive [OPTIONS...] [-]
// qdsim --help | --version
//
// Loads the simulated game and tarvel_options.vrx, plays SCRIPT ("-": standard
// input) line by line and prints the transcript on stdout.  Exit status 0 when
// the script ran to its end, 1 when a DLL could not be loaded, 2 for a bad
// script line, 3 when the process crashed, 4 when a picture or the storyboard
// cannot be written, 5 with --check when it found refusals, warnings or
// missing exports, 6 when a patch called a function qdsim does not provide,
// 7 when it waited forever.  See README.md.
#include <errno.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <fstream>
#include <iostream>
#include <sstream>
#include "loader.h"
#include "qdsim.h"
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
    fprintf(to, "usage: qdsim [--vrx PATH] [--exe PATH] [--game-dir DIR] [-L DIR]... [--cost] [--no-module]\n"
                "             [--svg DIR] [--html FILE] [--font-size PX] SCRIPT\n"
                "       qdsim [--vrx PATH] [--exe PATH] [--game-dir DIR] [-L DIR]... --check PATCH.dll EXPORT...\n"
                "       qdsim --list-imports\n"
                "       qdsim --interactive [OPTIONS...] [-]\n"
                "       qdsim --help | --version\n");
    if (to == stderr)
        exit(2);
}

[[noreturn]] void bad_option(const std::string &problem) {
    fprintf(stderr, "qdsim: %s\n", problem.c_str());
    usage();
    exit(2);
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
        exit(1);
    }
    install_registration_shims();
    if (cost)
        enable_cost(module());
}

std::vector<std::string> words(const std::string &text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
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
        fail(2, "not a number: %s", text.c_str());
    return int32_t(uint32_t(v));
}

// A key by name or number; false, with a warning naming the keys, for any other word.
bool key_code(const std::string &name, int32_t &code) {
    static const struct {
        const char *name;
        int32_t code;
    } keys[] = {
        {"Enter", 13}, {"Escape", 27}, {"Left", 0x4b00}, {"Right", 0x4d00}, {"Up", 0x4800}, {"Down", 0x5000},
    };
    for (const auto &k : keys)
        if (strcasecmp(name.c_str(), k.name) == 0) {
            code = k.code;
            return true;
        }
    if (strchr("0123456789-", name[0])) {
        code = number(name);
        return true;
    }
    warning("unknown key %s, not pressed: the keys are Enter, Escape, Left, Right, Up, Down or a number",
            name.c_str());
    return false;
}

// `type` takes the rest of the line; quotes keep blanks at its ends, and
// "" is the empty text.  Inside quotes \" and \\ stand for " and \.
std::string text_argument(const std::string &rest) {
    if (rest.size() < 2 || rest.front() != '"' || rest.back() != '"')
        return rest;
    std::string out;
    for (size_t i = 1; i + 1 < rest.size(); i++) {
        if (rest[i] == '\\' && i + 2 < rest.size() && (rest[i + 1] == '"' || rest[i + 1] == '\\'))
            i++;
        out += rest[i];
    }
    return out;
}

// --font-size: pixels, from a glyph too small to read to one taller than a row.
double font_size(const char *text) {
    char *end;
    double v = strtod(text, &end);
    if (end == text || *end || !(v >= 4 && v <= 64)) {
        fprintf(stderr, "qdsim: --font-size takes pixels from 4 to 64, not %s\n", text);
        exit(2);
    }
    return v;
}

// --interactive: a program drives qdsim line by line through a pipe.  After
// each line's transcript comes the picture of the frame it drew, if it drew
// one, then a line that marks the step's end.  Transcript lines never start
// with '@', so the marks cannot be mistaken for them.
void end_step() {
    std::string svg;
    if (take_frame_svg(svg))
        printf("@@frame\n%s", svg.c_str());
    printf("@@end %d\n", line_number);
}

void expect_args(const std::vector<std::string> &w, size_t low, size_t high, const char *form) {
    if (w.size() - 1 < low || w.size() - 1 > high)
        fail(2, "usage: %s", form);
}

void play(const std::string &raw) {
    std::string line = raw;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
        line.pop_back();
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos)
        return;
    line.erase(0, start);
    set_crash_origin(origin());
    echo(line);
    if (line[0] == '#')
        return;
    sim::clear_log(); // the simulated game's record of calls, unused here
    std::vector<std::string> w = words(line);
    const std::string &c = w[0];
    if (c == "load") {
        expect_args(w, 1, 1, "load PATH");
        load_provider(w[1]);
    } else if (c == "call") {
        expect_args(w, 2, 2, "call DLL EXPORT");
        if (!call_export(w[1], w[2]))
            fail(2, "%s has no export %s", w[1].c_str(), w[2].c_str());
    } else if (c == "module") {
        expect_args(w, 0, 0, "module");
        if (module())
            fail(2, "tarvel_options.vrx is loaded already");
        start_module();
        event("loaded tarvel_options.vrx");
    } else if (c == "apply") {
        expect_args(w, 0, 0, "apply");
        apply();
    } else if (c == "proxy") {
        expect_args(w, 3, 3, "proxy NAME ABI RESULT");
        add_proxy(w[1], number(w[2]), number(w[3]));
    } else if (c == "options") {
        expect_args(w, 0, 0, "options");
        build_options_page();
    } else if (c == "key") {
        expect_args(w, 1, 1, "key Enter|Escape|Left|Right|Up|Down|NUMBER");
        int32_t code;
        if (key_code(w[1], code))
            key(code);
    } else if (c == "select") {
        expect_args(w, 1, 1, "select N");
        select(number(w[1]));
    } else if (c == "type") {
        size_t at = line.find_first_of(" \t");
        type_text(at == std::string::npos ? "" : text_argument(line.substr(line.find_first_not_of(" \t", at))));
    } else if (c == "mouse") {
        expect_args(w, 2, 2, "mouse X Y");
        mouse_move(number(w[1]), number(w[2]));
    } else if (c == "press" || c == "release") {
        expect_args(w, 0, 0, c == "press" ? "press" : "release");
        mouse_button(c == "press");
    } else if (c == "frame") {
        expect_args(w, 0, 1, "frame [N]");
        int n = w.size() > 1 ? number(w[1]) : 1;
        if (n < 1 || n > 1000)
            fail(2, "frame count out of range: %d", n);
        frames(n);
    } else if (c == "state") {
        expect_args(w, 0, 0, "state");
        print_state();
    } else if (c == "fade") {
        expect_args(w, 1, 1, "fade ALPHA");
        int32_t alpha = number(w[1]);
        if (alpha < 0 || alpha > 255)
            fail(2, "fade: ALPHA is 0 to 255, not %s", w[1].c_str());
        set_fade(alpha);
    } else if (c == "fpu") {
        expect_args(w, 1, 1, "fpu single|double|extended");
        if (w[1] == "single")
            set_fpu(0x007f);
        else if (w[1] == "double")
            set_fpu(0x027f);
        else if (w[1] == "extended")
            set_fpu(0x037f);
        else
            fail(2, "fpu: single, double or extended, not %s", w[1].c_str());
    } else {
        fail(2, "unknown command: %s", c.c_str());
    }
}

} // namespace

void fail(int status, const char *format, ...) {
    fflush(stdout);
    char message[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof message, format, args);
    va_end(args);
    fprintf(stderr, "%s: %s\n", origin().c_str(), message);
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

} // namespace qdsim

int main(int argc, char **argv) {
    using namespace qdsim;
    std::string exe, svg_dir, html_file, game_dir = "qdsim-game";
    bool with_module = true, check = false, interactive = false;
    int i = 1;
    for (; i < argc && argv[i][0] == '-' && argv[i][1]; i += 2) {
        if (strcmp(argv[i], "--help") == 0) {
            usage(stdout);
            return 0;
        }
        if (strcmp(argv[i], "--version") == 0) {
            printf("qdsim %s\n", QD_VERSION);
            return 0;
        }
        if (strcmp(argv[i], "--list-imports") == 0) {
            if (argc != 2)
                bad_option("--list-imports takes no other argument");
            list_imports();
            return 0;
        }
        if (strcmp(argv[i], "--cost") == 0 || strcmp(argv[i], "--no-module") == 0) {
            cost = cost || argv[i][2] == 'c';
            with_module = with_module && argv[i][2] != 'n';
            i--;
            continue;
        }
        if (strcmp(argv[i], "--interactive") == 0) {
            interactive = true;
            i--;
            continue;
        }
        if (strcmp(argv[i], "--check") == 0) {
            check = true;
            i++;
            break;
        }
        const char *option = argv[i], *value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (strcmp(option, "--vrx") == 0)
            vrx = value_of(option, value);
        else if (strcmp(option, "--exe") == 0)
            exe = value_of(option, value);
        else if (strcmp(option, "--game-dir") == 0)
            game_dir = value_of(option, value);
        else if (strcmp(option, "-L") == 0)
            dirs.push_back(value_of(option, value));
        else if (strcmp(option, "--svg") == 0)
            svg_dir = value_of(option, value);
        else if (strcmp(option, "--html") == 0)
            html_file = value_of(option, value);
        else if (strcmp(option, "--font-size") == 0)
            set_font_size(font_size(value_of(option, value)));
        else
            bad_option(std::string("unknown option ") + option);
    }
    // --interactive reads standard input only.
    bool script_given = interactive ? i == argc || (i + 1 == argc && strcmp(argv[i], "-") == 0) : i + 1 == argc;
    if (check && argc - i < 2)
        bad_option("--check needs PATCH.dll and at least one EXPORT");
    if (check && (cost || !with_module || interactive))
        bad_option(std::string("--check does not go with ") +
                   (cost ? "--cost" : !with_module ? "--no-module" : "--interactive") +
                   ": it loads the module itself and plays no script");
    if (!check && !script_given)
        bad_option(interactive ? "--interactive reads the script from standard input: give no SCRIPT, or -"
                   : i == argc ? "no SCRIPT: give a script file, or - for standard input"
                               : "one SCRIPT only, and options before it: " + std::string(argv[i + 1]));
    if (!svg_dir.empty() && !write_svgs_to(svg_dir))
        return 4;
    if (!html_file.empty() && !write_storyboard_to(html_file))
        return 4;

    std::ifstream file;
    std::istream *in = &std::cin;
    if (!check && !interactive && strcmp(argv[i], "-") != 0) {
        script = argv[i];
        file.open(script);
        if (!file) {
            fprintf(stderr, "qdsim: cannot read %s\n", script.c_str());
            return 2;
        }
        in = &file;
    }
    if (vrx.empty())
        vrx = default_vrx();
    catch_crashes();

    start_game();
    if (!exe.empty())
        pe::set_executable(exe, (void *)0x400000);
    set_up_windows(game_dir);
    if (with_module)
        start_module();
    if (check)
        return run_check(argv[i], std::vector<std::string>(argv + i + 1, argv + argc));
    for (std::string line; std::getline(*in, line);) {
        line_number++;
        play(line);
        if (interactive)
            end_step();
        fflush(stdout);
    }
    report_allocations();
    return finish_storyboard("") ? 0 : 4;
}
