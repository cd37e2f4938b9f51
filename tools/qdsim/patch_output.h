// Declarations of patch_output.cpp: what a patch says under --check.
#pragma once
#include <string>

namespace qdsim {

// From now on what DLL code prints is collected, and shown by
// show_patch_output as "WHO printed: LINE" lines.
void collect_patch_output();
void show_patch_output(const char *who);
// The same, as it is, on stderr: for a crash, whose handler formats nothing.
void spill_patch_output();
// A debug string: a transcript line; under --check a notice, or a warning
// for what the C++ layer says of a value it could not take.
void debug_string(const std::string &caller, const std::string &function, const std::string &text);

} // namespace qdsim
