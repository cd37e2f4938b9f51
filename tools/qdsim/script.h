// Declarations of main.cpp: the script being played.
#pragma once
#include <stdint.h>
#include <string>
#include <vector>

namespace qdsim {

// Stops with "SCRIPT:LINE: message" on stderr and exit status `status`.
[[noreturn]] void fail(int status, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Directories searched for a relative path of `load`, after the current one.
std::vector<std::string> &library_dirs();
// The script as named on the command line, and the line being played.
const std::string &script_name();
int script_line();

// What --check was doing, for the message of a crash; "" when nothing.
void set_check_stage(const std::string &stage);

} // namespace qdsim
