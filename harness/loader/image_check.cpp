// The checks of a DLL's image that Windows' loader makes before it maps the
// sections and runs any of the DLL's code.  A file that fails one is refused
// as "not a valid Win32 application" on Windows; here the reason is named.
#include "loader/image_check.h"
#include <stdio.h>
#include <string.h>

namespace pe {

namespace {

enum : uint32_t {
    FILE_EXECUTABLE_IMAGE = 0x0002, // IMAGE_FILE_EXECUTABLE_IMAGE
    DYNAMIC_BASE = 0x0040,          // IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE
    PAGE = 4096,
    RAW_BOUNDARY = 512,
    IMAGE_BASE_ALIGNMENT = 0x10000,
};

bool power_of_two(uint32_t v) { return v && !(v & (v - 1)); }

// `v` rounded up to `to`, a power of two; false when that overflows.
bool round_up(uint64_t v, uint32_t to, uint64_t &out) {
    out = (v + to - 1) & ~uint64_t(to - 1);
    return out <= 0xffffffffu;
}

std::string describe(unsigned index, const SectionHeader &s) {
    return "section " + std::to_string(index + 1) + " (" + printable(s.Name, sizeof s.Name) + ")";
}

const SectionHeader *sections_of(const NtHeaders32 *nt) {
    return (const SectionHeader *)((const uint8_t *)&nt->OptionalHeader + nt->FileHeader.SizeOfOptionalHeader);
}

bool holds(uint32_t size, uint32_t rva, uint32_t length) { return rva <= size && length <= size - rva; }

} // namespace

std::string printable(const char *text, size_t limit) {
    std::string out;
    for (size_t i = 0; i < limit && text[i]; ++i) {
        unsigned char c = (unsigned char)text[i];
        char hex[5];
        snprintf(hex, sizeof hex, "\\x%02x", c);
        out += c >= 0x20 && c < 0x7f ? std::string(1, char(c)) : std::string(hex);
    }
    return out;
}

uint32_t raw_data_offset(const OptionalHeader32 &opt, const SectionHeader &section) {
    // An image aligned below a page keeps its sections where they are.
    return opt.SectionAlignment < PAGE ? section.PointerToRawData : section.PointerToRawData & ~(RAW_BOUNDARY - 1);
}

std::string header_fault(const uint8_t *file, size_t size, const NtHeaders32 *nt) {
    const OptionalHeader32 &opt = nt->OptionalHeader;
    if (!(nt->FileHeader.Characteristics & FILE_EXECUTABLE_IMAGE))
        return "the file header does not mark the file an executable image";
    if (!power_of_two(opt.SectionAlignment) || !power_of_two(opt.FileAlignment) ||
        opt.FileAlignment > opt.SectionAlignment ||
        (opt.SectionAlignment < PAGE && opt.FileAlignment != opt.SectionAlignment))
        return "section alignment " + std::to_string(opt.SectionAlignment) + " and file alignment " +
               std::to_string(opt.FileAlignment) + " do not fit (powers of two, the file's no larger)";
    if (opt.ImageBase % IMAGE_BASE_ALIGNMENT)
        return "the image base is not a multiple of 64 KB";
    if (!opt.SizeOfImage || !opt.SizeOfHeaders || opt.SizeOfHeaders > opt.SizeOfImage)
        return "the sizes of the image and of its headers do not fit";
    if (opt.SizeOfHeaders > size)
        return "the file ends inside its headers (truncated)";
    const SectionHeader *sec = sections_of(nt);
    uint64_t table_end =
        uint64_t((const uint8_t *)sec - file) + uint64_t(nt->FileHeader.NumberOfSections) * sizeof *sec;
    if (table_end > size)
        return "the file ends inside its section table (truncated)";
    if (table_end > opt.SizeOfHeaders)
        return "the section table runs past the headers";
    // The sections follow the headers and each other, each at the next
    // multiple of the section alignment, their data inside the file.
    uint64_t next, image_end;
    round_up(opt.SizeOfHeaders, opt.SectionAlignment, next);
    if (!round_up(opt.SizeOfImage, opt.SectionAlignment, image_end))
        return "the image size is out of range";
    for (unsigned i = 0; i < nt->FileHeader.NumberOfSections; ++i) {
        const SectionHeader &s = sec[i];
        if (s.VirtualAddress != next)
            return describe(i, s) + " is not where the one before it ends (" + std::to_string(s.VirtualAddress) +
                   ", not " + std::to_string(next) + ")";
        uint32_t extent = s.VirtualSize ? s.VirtualSize : s.SizeOfRawData;
        if (!round_up(uint64_t(s.VirtualAddress) + extent, opt.SectionAlignment, next) || next > image_end)
            return describe(i, s) + " runs past the image size";
        if (s.SizeOfRawData && uint64_t(raw_data_offset(opt, s)) + s.SizeOfRawData > size)
            return describe(i, s) + " has its data past the end of the file (truncated)";
    }
    return "";
}

std::string directory_fault(const uint8_t *image, uint32_t size, const NtHeaders32 *nt, bool moved) {
    const OptionalHeader32 &opt = nt->OptionalHeader;
    static const struct {
        unsigned index;
        const char *name;
    } used[] = {{DIR_EXPORT, "export"}, {DIR_IMPORT, "import"}, {DIR_BASERELOC, "relocation"}, {DIR_TLS, "TLS"}};
    for (const auto &d : used) {
        const DirectoryEntry &e = opt.DataDirectory[d.index];
        if (e.VirtualAddress && !holds(size, e.VirtualAddress, e.Size))
            return std::string("the ") + d.name + " directory lies outside the image";
    }
    const DirectoryEntry &imports = opt.DataDirectory[DIR_IMPORT];
    if (imports.VirtualAddress && imports.VirtualAddress < opt.SizeOfHeaders)
        return "the import directory lies in the headers, outside every section";
    const DirectoryEntry &relocs = opt.DataDirectory[DIR_BASERELOC];
    if (!relocs.VirtualAddress || !(moved || (opt.DllCharacteristics & DYNAMIC_BASE)))
        return "";
    for (uint32_t at = relocs.VirtualAddress, end = relocs.VirtualAddress + relocs.Size;
         end - at >= sizeof(BaseRelocationBlock);) {
        const BaseRelocationBlock *b = (const BaseRelocationBlock *)(image + at);
        std::string block = "relocation block at " + std::to_string(at);
        if (b->SizeOfBlock < sizeof *b || b->SizeOfBlock > end - at)
            return block + " has a size out of range";
        const uint16_t *entry = (const uint16_t *)(b + 1);
        for (uint32_t n = (b->SizeOfBlock - sizeof *b) / 2; n--; ++entry) {
            unsigned type = *entry >> 12;
            if (type == REL_BASED_ABSOLUTE)
                continue;
            // Windows applies the types up to 4 and type 10; any other fails the load.
            if (type > 4 && type != 10)
                return block + " has an entry of unknown type " + std::to_string(type);
            if (uint64_t(b->VirtualAddress) + (*entry & 0xfff) + 4 > size)
                return block + " fixes an address outside the image";
        }
        at += b->SizeOfBlock;
    }
    return "";
}

} // namespace pe
