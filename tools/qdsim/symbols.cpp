// Names for the module's code addresses, from the COFF symbol table that the
// shipped file keeps: a hook written to the game reads "e9 <opt_modal_key>"
// instead of a displacement that moves whenever the module's code changes.
#include <stdio.h>
#include <string.h>
#include <map>
#include <vector>
#include <string>
#include <stdint.h>
#include "symbols.h"
#include "coff_image.h"

namespace qdsim {

namespace {

std::map<uint32_t, std::string> names; // address -> name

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
    CoffImage image(d);
    if (!image.nt)
        return;
    for (uint32_t i = 0; i < image.symbol_count; i++) {
        const CoffSymbol &s = image.symbol(i);
        i += s.aux_count;
        if (s.storage_class != COFF_CLASS_EXTERNAL || s.section < 1 ||
            s.section > image.nt->FileHeader.NumberOfSections)
            continue;
        std::string name = image.name_of(s);
        if (name.empty())
            continue;
        if (name[0] == '_') // the cdecl decoration
            name.erase(0, 1);
        names.emplace(base + image.sections[s.section - 1].VirtualAddress + s.value, name);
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
