// What a patch says under --check: what it prints on its stdout and stderr,
// and its debug strings, each line marked as the patch's so that none can
// pass for a finding of qdsim.  A script shows debug strings as transcript
// lines, and the patch's prints go to qdsim's own stdout unmarked.
#include <stdio.h>
#include <string.h>
#include <unistd.h>
#include "patch_output.h"
#include "windows/host.h"
#include "transcript.h"

namespace qdsim {

namespace {

FILE *console; // under --check: what DLL code printed since the last call ended
// A patch that prints in every get must not flood the check.
const long MAX_SHOWN = 16 * 1024;
long shown;
bool told_full;

// What the C++ layer of qd_options.hpp says of a value it could not take.
const char LAYER_PREFIX[] = "qd_options: ";

} // namespace

void collect_patch_output() {
    console = tmpfile();
    if (console)
        pe::set_console(console);
}

void show_patch_output(const char *who) {
    if (!console)
        return;
    fflush(console);
    long size = ftell(console);
    if (size <= 0)
        return;
    std::string text(size_t(size), '\0');
    rewind(console);
    text.resize(fread(&text[0], 1, text.size(), console));
    rewind(console);
    if (ftruncate(fileno(console), 0) != 0)
        clearerr(console);
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        at = end + 1;
        if (shown >= MAX_SHOWN) {
            if (!told_full)
                notice("%s printed more: what the patch prints is not shown past its first %ld KB", who,
                       MAX_SHOWN / 1024);
            told_full = true;
            return;
        }
        shown += long(line.size());
        notice("%s printed: %s", who, escape(line.c_str(), line.size(), "").c_str());
    }
}

void spill_patch_output() {
    if (!console)
        return;
    fflush(console);
    long size = ftell(console);
    if (size <= 0 || lseek(fileno(console), 0, SEEK_SET) != 0)
        return;
    static const char mark[] = "what the patch printed last:\n";
    if (write(2, mark, sizeof mark - 1) < 0)
        return;
    char buffer[4096];
    for (long left = size < MAX_SHOWN ? size : MAX_SHOWN; left > 0;) {
        ssize_t n = read(fileno(console), buffer, size_t(left < long(sizeof buffer) ? left : long(sizeof buffer)));
        if (n <= 0 || write(2, buffer, size_t(n)) < 0)
            return;
        left -= n;
    }
}

void debug_string(const std::string &caller, const std::string &function, const std::string &text) {
    if (!console) {
        event("%s %s %s", caller.c_str(), function.c_str(), quote(text.c_str()).c_str());
        return;
    }
    if (text.compare(0, sizeof LAYER_PREFIX - 1, LAYER_PREFIX) == 0) {
        std::string what = text.substr(sizeof LAYER_PREFIX - 1);
        while (!what.empty() && (what.back() == '\n' || what.back() == '\r'))
            what.pop_back();
        warning("%s's C++ layer: %s", caller.c_str(), escape(what.c_str(), what.size(), "").c_str());
        return;
    }
    if (shown >= MAX_SHOWN)
        return;
    shown += long(text.size());
    notice("%s %s %s", caller.c_str(), function.c_str(), quote(text.c_str()).c_str());
}

} // namespace qdsim
