// A PE file's COFF view, read from its bytes: the headers, the section table
// and the symbol table with its strings, each bounds-checked here once for
// qdsim's readers of names (symbols.cpp) and source lines (code_lines.cpp).
#pragma once
#include <stdint.h>
#include <string>
#include <vector>
#include "loader/pe_format.h"

namespace qdsim {

#pragma pack(push, 1)
struct CoffSymbol {
    char name[8];    // inline, or zero and an offset into the string table
    uint32_t value;  // offset within the section
    int16_t section; // 1-based
    uint16_t type;
    uint8_t storage_class;
    uint8_t aux_count; // records of its own that follow
};
#pragma pack(pop)
static_assert(sizeof(CoffSymbol) == 18, "COFF symbol record");

enum { COFF_CLASS_EXTERNAL = 2, COFF_CLASS_STATIC = 3, COFF_TYPE_FUNCTION = 0x20 };

struct CoffImage {
    // `nt` stays null when the bytes hold no PE image with a whole section
    // table; `symbol_count` is 0 without a symbol table and its strings.
    explicit CoffImage(const std::vector<uint8_t> &bytes);
    const std::vector<uint8_t> &bytes;
    const pe::NtHeaders32 *nt = nullptr;
    const pe::SectionHeader *sections = nullptr;
    uint32_t symbol_count = 0;

    const CoffSymbol &symbol(uint32_t i) const;
    // A string of the string table ("" past its end), as long symbol and
    // section names ("/4") point into it.
    std::string string_at(uint64_t offset) const;
    // The symbol's name, inline or from the string table.
    std::string name_of(const CoffSymbol &s) const;
    // The section's name, long ones from the string table.
    std::string section_name(const pe::SectionHeader &h) const;

private:
    uint64_t symbols_at = 0, strings_at = 0;
};

} // namespace qdsim
