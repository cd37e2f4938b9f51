// Declarations of interactive.cpp: --interactive, one JSON record a step.
#pragma once
#include <stdint.h>
#include <string>
#include "qd_options.h"

namespace qdsim {

// Takes standard output for the records; DLL code's output is collected for
// them.  False, with the reason on stderr, when that cannot be set up.
bool start_interactive();
bool interactive();
// What a transcript line is, for a program reading the records: a draw call
// (which the step's picture shows), a warning, or any other event.
enum class LineKind { EVENT, DRAW, WARNING };
// A transcript line, into the step rather than onto stdout.
void step_line(const std::string &line, LineKind kind);
// Whether a debug string goes into the step: false once the step holds its
// cap of them (always true outside --interactive).
bool step_debug_line();
// A value `get` gave, for the step's record; `field` is the page's record of
// it (null when the index is not one of the page's fields).
void step_value(const std::string &page, const QdOptionsField *field, int32_t index, const QdOptionsValue &value);
// Writes the record of the script line played (its number and text) and flushes it.
void end_step(int number, const std::string &line);

} // namespace qdsim
