// Declarations of windows.cpp: the stand-ins' side of the transcript.
#pragma once
#include <stdint.h>
#include <string>

namespace qdsim {

// The game's directory on the host, the transcript lines of the stand-ins,
// and stubs for imports qdsim does not provide.
void set_up_windows(const std::string &game_dir);
// Prints every function and data qdsim provides, "DLL!Name" a line.
void list_imports();
// How many file or ini paths the stand-ins refused as outside the game's
// directory: --check counts them as findings.
int refused_path_count();

} // namespace qdsim
