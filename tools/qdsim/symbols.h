// Declarations of symbols.cpp: names of the module's code addresses.
#pragma once
#include <stdint.h>
#include <string>
#include <vector>

namespace qdsim {

// Reads the COFF symbol table of the module file mapped at `base`.
void read_symbols(const std::string &file, uint32_t base);
// The module's symbol at exactly this address ("modal_action"), or "".
std::string symbol_at(uint32_t address);
// The symbol, or the address in hex when there is none.
std::string code_name(uint32_t address);

// A file's bytes; empty when it cannot be read.
std::vector<uint8_t> file_contents(const std::string &path);

} // namespace qdsim
