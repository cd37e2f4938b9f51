// Declarations of runtime_dlls.cpp: imports the game's folder will not have.
#pragma once
#include <stdint.h>
#include <string>

namespace qdsim {

// A load_fault for each import of a compiler's runtime DLL, with the link
// flags that remove it.
int check_runtime_imports(const std::string &file);
int fault_count();

} // namespace qdsim
