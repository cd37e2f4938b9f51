// The transcript on stdout: each script line echoed, then one line for each
// event, indented two spaces for each level.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include "qdsim.h"

namespace qdsim {

namespace {
int depth = 1;
}

Nest::Nest() { depth++; }
Nest::~Nest() { depth--; }

void echo(const std::string &line) {
    if (line[0] == '#')
        printf("%s\n", line.c_str());
    else
        printf("> %s\n", line.c_str());
    story_line(line);
}

void event(const char *format, ...) {
    char line[2048];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    printf("%*s%s\n", 2 * depth, "", line);
    story_event(std::string(2 * depth, ' ') + line);
}

std::string quote(const char *text, size_t limit) {
    return text ? picture::quoted(std::string(text, strnlen(text, limit))) : "null";
}

std::string colour(uint32_t argb) {
    char text[16];
    snprintf(text, sizeof text, "0x%08X", argb);
    return text;
}

} // namespace qdsim
