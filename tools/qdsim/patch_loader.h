// Declarations of patch_loader.cpp: the patch loader's side.
#pragma once
#include <stdint.h>
#include <string>

namespace pe {
struct Module;
}

namespace qdsim {

// Loads the module as the loader does; false with the loader's message.
bool load_module(const std::string &file, std::string &error);
// The module, or null while it is not loaded (--no-module).
pe::Module *module();
void apply();
void add_proxy(const std::string &name, int abi, int result);
// Where loaded modules say they live: the directory of the executable.
std::string game_path(const std::string &file);

} // namespace qdsim
