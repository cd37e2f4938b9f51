// A PE file's COFF view: see coff_image.h.
#include "coff_image.h"
#include <stdlib.h>
#include <string.h>

namespace qdsim {

// Only a reference to `d` is kept, and `nt` and `sections` point into its bytes, so the vector
// must outlive this object and must not be resized.
CoffImage::CoffImage(const std::vector<uint8_t> &d) : bytes(d) {
    if (d.size() < sizeof(pe::DosHeader))
        return;
    uint32_t at = ((const pe::DosHeader *)d.data())->e_lfanew;
    if (at > d.size() || d.size() - at < sizeof(pe::NtHeaders32))
        return;
    const pe::NtHeaders32 *headers = (const pe::NtHeaders32 *)(d.data() + at);
    const pe::CoffHeader &coff = headers->FileHeader;
    // 24 is the 4-byte PE signature plus the 20-byte file header. The sums run in 64 bits so that
    // large counts cannot wrap past the size checks.
    uint64_t sections_at = at + 24 + uint64_t(coff.SizeOfOptionalHeader);
    if (sections_at + 40ull * coff.NumberOfSections > d.size())
        return;
    nt = headers;
    sections = (const pe::SectionHeader *)(d.data() + sections_at);
    symbols_at = coff.PointerToSymbolTable;
    strings_at = symbols_at + 18ull * coff.NumberOfSymbols;
    if (symbols_at && strings_at + 4 <= d.size())
        symbol_count = coff.NumberOfSymbols;
}

// `i` is not checked: callers must keep it below `symbol_count`.
const CoffSymbol &CoffImage::symbol(uint32_t i) const {
    return *(const CoffSymbol *)(bytes.data() + symbols_at + 18ull * i);
}

std::string CoffImage::string_at(uint64_t offset) const {
    if (!symbol_count || strings_at + offset >= bytes.size())
        return "";
    const char *p = (const char *)bytes.data() + strings_at + offset;
    // The length is capped at the end of the file, as the last string may lack its NUL.
    return std::string(p, strnlen(p, bytes.size() - (strings_at + offset)));
}

std::string CoffImage::name_of(const CoffSymbol &s) const {
    // A name of exactly 8 characters has no NUL, hence strnlen.
    if (memcmp(s.name, "\0\0\0\0", 4) != 0)
        return std::string(s.name, strnlen(s.name, 8));
    uint32_t offset;
    memcpy(&offset, s.name + 4, 4);
    return string_at(offset);
}

std::string CoffImage::section_name(const pe::SectionHeader &h) const {
    std::string name(h.Name, strnlen(h.Name, 8));
    return !name.empty() && name[0] == '/' ? string_at(strtoull(name.c_str() + 1, nullptr, 10)) : name;
}

} // namespace qdsim
