// The transcript on stdout: each script line echoed, then one line for each
// event, indented two spaces for each level; the storyboard page gets the
// same lines.  Under --check only what concerns the provider is printed
// (notices, warnings and the reasons of a refusal), without the levels.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <stdint.h>
#include "formatted.h"
#include "transcript.h"
#include "drawing.h"
#include "interactive.h"
#include "transcript_text.h"

namespace qdsim {

namespace {

int depth = 1;
bool brief, quiet;
int warnings;

void print(LineKind kind, int indent, const char *prefix, const char *format, va_list args) {
    if (quiet)
        return;
    std::string text = std::string(2 * indent, ' ') + prefix + vformatted(format, args);
    if (interactive())
        step_line(text, kind);
    else
        printf("%s\n", text.c_str());
    story_event(text);
}

} // namespace

Nest::Nest() { depth++; }
Nest::~Nest() { depth--; }

void set_brief() { brief = true; }

void set_quiet(bool on) { quiet = on; }

void echo(const std::string &line) {
    if (brief || interactive()) // an interactive step names its line itself
        return;
    if (line[0] == '#')
        printf("%s\n", line.c_str());
    else
        printf("> %s\n", line.c_str());
    story_line(line);
}

void event(const char *format, ...) {
    if (brief)
        return;
    va_list args;
    va_start(args, format);
    print(LineKind::EVENT, depth, "", format, args);
    va_end(args);
}

void draw(const char *format, ...) {
    if (brief)
        return;
    va_list args;
    va_start(args, format);
    print(LineKind::DRAW, depth, "", format, args);
    va_end(args);
}

void notice(const char *format, ...) {
    va_list args;
    va_start(args, format);
    print(LineKind::EVENT, brief ? 0 : depth, "", format, args);
    va_end(args);
}

void detail(const char *format, ...) {
    va_list args;
    va_start(args, format);
    print(LineKind::EVENT, brief ? 1 : depth + 1, "", format, args);
    va_end(args);
}

void warning(const char *format, ...) {
    warnings++;
    va_list args;
    va_start(args, format);
    print(LineKind::WARNING, brief ? 0 : depth, "warning: ", format, args);
    va_end(args);
}

int warning_count() { return warnings; }

std::string escape(const char *text, size_t limit, const char *also) {
    return escaped(std::string(text, strnlen(text, limit)), also);
}

std::string shown_label(const std::string &label) { return escape(label.c_str(), label.size(), ""); }

std::string quote(const char *text, size_t limit) {
    return text ? quoted(std::string(text, strnlen(text, limit))) : "null";
}

std::string colour(uint32_t argb) {
    char text[16];
    snprintf(text, sizeof text, "0x%08X", argb);
    return text;
}

} // namespace qdsim
