// Names for the module's code addresses, from the COFF symbol table that the
// shipped file keeps: a hook written to the game reads "e9 <opt_modal_key>"
// instead of a displacement that moves whenever the module's code changes.
#include <stdio.h>
#include <string.h>
#include <map>
#include <vector>
#include <string>
#include <stdint.h>
#include "loader/pe_format.h"
#include "symbols.h"

namespace qdsim {

namespace {

std::map<uint32_t, std::string> names; // address -> name

#pragma pack(push, 1)
struct CoffSymbol {
    char name[8];    // inline, or zero and an offset into the string table
    uint32_t value;  // offset within the section
    int16_t section; // 1-based
    uint16_t type;
    uint8_t storage_class;
    uint8_t aux_count;
};
#pragma pack(pop)
static_assert(sizeof(CoffSymbol) == 18, "COFF symbol record");

enum { CLASS_EXTERNAL = 2 };

} // namespace

std::vector<uint8_t> file_contents(const std::string &path) {
    std::vector<uint8_t> bytes;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return bytes;
    uint8_t chunk[65536];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, f)) > 0;)
        bytes.insert(bytes.end(), chunk, chunk + n);
    fclose(f);
    return bytes;
}

void read_symbols(const std::string &file, uint32_t base) {
    names.clear();
    std::vector<uint8_t> d = file_contents(file);
    if (d.size() < sizeof(pe::DosHeader))
        return;
    uint32_t at = ((const pe::DosHeader *)d.data())->e_lfanew;
    if (at > d.size() || d.size() - at < sizeof(pe::NtHeaders32))
        return;
    const pe::NtHeaders32 *nt = (const pe::NtHeaders32 *)(d.data() + at);
    const pe::CoffHeader &coff = nt->FileHeader;
    uint64_t sections_at = at + 24 + uint64_t(coff.SizeOfOptionalHeader);
    uint64_t symbols_at = coff.PointerToSymbolTable;
    uint64_t strings_at = symbols_at + 18ull * coff.NumberOfSymbols;
    if (!symbols_at || sections_at + 40ull * coff.NumberOfSections > d.size() || strings_at + 4 > d.size())
        return;
    const pe::SectionHeader *sections = (const pe::SectionHeader *)(d.data() + sections_at);
    for (uint32_t i = 0; i < coff.NumberOfSymbols; i++) {
        const CoffSymbol *s = (const CoffSymbol *)(d.data() + symbols_at + 18ull * i);
        i += s->aux_count;
        if (s->storage_class != CLASS_EXTERNAL || s->section < 1 || s->section > coff.NumberOfSections)
            continue;
        std::string name;
        if (memcmp(s->name, "\0\0\0\0", 4) == 0) {
            uint32_t offset;
            memcpy(&offset, s->name + 4, 4);
            if (strings_at + offset >= d.size())
                continue;
            const char *p = (const char *)d.data() + strings_at + offset;
            name.assign(p, strnlen(p, d.size() - (strings_at + offset)));
        } else {
            name.assign(s->name, strnlen(s->name, 8));
        }
        if (!name.empty() && name[0] == '_') // the cdecl decoration
            name.erase(0, 1);
        names.emplace(base + sections[s->section - 1].VirtualAddress + s->value, name);
    }
}

std::string symbol_at(uint32_t address) {
    auto it = names.find(address);
    return it == names.end() ? std::string() : it->second;
}

std::string code_name(uint32_t address) {
    std::string name = symbol_at(address);
    if (!name.empty())
        return name;
    char hex[16];
    snprintf(hex, sizeof hex, "0x%x", address);
    return hex;
}

} // namespace qdsim
