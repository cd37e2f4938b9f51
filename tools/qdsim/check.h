// Declarations of check.cpp: --check.
#pragma once
#include <stdint.h>
#include <string>
#include <vector>

namespace qdsim {

// Loads each DLL and calls its exports (PATCH.dll EXPORT..., or
// PATCH.dll:EXPORT[,EXPORT] for each DLL), opens everything they
// registered, stores every value again, then a new one that a restart of
// the game must bring back, and answers the exit status.
int run_check(const std::vector<std::string> &args);
// PATCH.dll:EXPORT[,EXPORT]: the part after an argument's last ':' names
// exports when it holds no '/' or '\' (else the ':' is the path's own, as
// in C:\Game\a.dll).  That ':''s offset, or npos when it names none.
size_t exports_colon(const std::string &arg);
// A scratch copy of the game's directory for --check to play in, so that
// the values it stores leave the author's files as they were; removed at
// the end of the check.
std::string scratch_game_dir(const std::string &game_dir);

} // namespace qdsim
