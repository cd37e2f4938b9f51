// Declarations of transcript.cpp: everything printed on stdout.
#pragma once
#include <stdint.h>
#include <stddef.h>
#include <string>

namespace qdsim {

// One event line at the current depth.
void event(const char *format, ...) __attribute__((format(printf, 1, 2)));
// A draw call of a frame, as an event; its kind tells a reader of
// --interactive's records that the frame's picture shows it.
void draw(const char *format, ...) __attribute__((format(printf, 1, 2)));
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

} // namespace qdsim
