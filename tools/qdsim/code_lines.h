// Declarations of code_lines.cpp: where in a patch's source an address lies.
#pragma once
#include <stdint.h>
#include <string>

namespace qdsim {

// Reads the functions (COFF symbols) and the DWARF line table of the DLL
// `name` loaded from `file` at `base`.
void read_code_lines(const std::string &file, const std::string &name, uint32_t base);
struct CodeLine {
    const char *dll;      // null: in no DLL read
    uint32_t dll_offset;  // from the DLL's load address
    const char *function; // null when unknown
    uint32_t function_offset;
    const char *file; // null without line information
    uint32_t line;
};
// Looks the address up without allocating (for the crash handler); false
// outside every DLL read.
bool code_line(uint32_t address, CodeLine &out);

} // namespace qdsim
