// Where in a patch's source a crash happened: the function, from the COFF
// symbol table that a mingw build keeps, and the file and line, from the
// DWARF line table (.debug_line, versions 2 to 5) of a build with -g.  The
// tables are read when the DLL loads, so that the crash handler only looks
// up and writes.  A PE file names its long sections ".debug_line" through
// the COFF string table ("/4").
#include <stdio.h>
#include <string.h>
#include <algorithm>
#include <map>
#include "code_lines.h"
#include "loader/pe_format.h"
#include "coff_image.h"
#include "symbols.h"

namespace qdsim {

namespace {

// Only the start is kept, not a size: a function is taken to run until the next one begins,
// whatever lies between them.
struct Function {
    uint32_t address; // where it is loaded
    std::string name;
};
// A row holds from its address up to the next row's.
struct Row {
    uint32_t address;
    uint32_t file; // into files
    uint32_t line; // 0: the end of a sequence
};
std::vector<Function> functions; // sorted once a DLL is read
std::vector<Row> rows;
std::vector<std::string> files;
struct Image {
    uint32_t base, size;
    std::string name;
};
// code_line hands out pointers into the names held here, in functions and in files, so they may
// dangle once another DLL is read.
std::vector<Image> images; // each DLL read

// Bounds-checked reading of a section's bytes.
struct Bytes {
    // `at` equal to `end` means all was read; one beyond it means a read ran over, which is what
    // ok() tells apart.
    const uint8_t *at, *end;
    bool ok() const { return at <= end; }
    size_t left() const { return at < end ? size_t(end - at) : 0; }
    // Past the end stays past it: every later read answers 0.
    void skip(uint64_t n) { at = n <= left() ? at + n : end + 1; }
    template <class T> T take() {
        T v = T();
        if (left() >= sizeof v)
            memcpy(&v, at, sizeof v);
        skip(sizeof v);
        return v;
    }
    // Seven bits a byte, lowest first, the top bit set on all but the last: 0x90 0x01 gives 0x10 +
    // (1 << 7) = 144. Bits beyond 64 are dropped, but their bytes are still consumed.
    uint64_t uleb() {
        uint64_t v = 0;
        for (int shift = 0; at < end; shift += 7) {
            uint8_t b = *at++;
            if (shift < 64)
                v |= uint64_t(b & 0x7f) << shift;
            if (!(b & 0x80))
                break;
        }
        return v;
    }
    // As uleb, but bit 0x40 of the last byte is the sign and is extended upwards: 0x7d gives 125
    // \| -128 = -3.
    int64_t sleb() {
        int64_t v = 0;
        int shift = 0;
        uint8_t b = 0;
        while (at < end) {
            b = *at++;
            if (shift < 64)
                v |= int64_t(b & 0x7f) << shift;
            shift += 7;
            if (!(b & 0x80))
                break;
        }
        if (shift < 64 && (b & 0x40))
            v |= -(int64_t(1) << shift);
        return v;
    }
    // Without a closing NUL the skip runs past the end, so that ok() fails.
    std::string string() {
        const uint8_t *start = at;
        while (at < end && *at)
            at++;
        std::string s((const char *)start, size_t(at - start));
        skip(1);
        return s;
    }
};

std::string string_at(const std::vector<uint8_t> &section, uint64_t offset) {
    if (offset >= section.size())
        return "";
    const char *p = (const char *)section.data() + offset;
    return std::string(p, strnlen(p, section.size() - offset));
}

// A directory or file entry's attribute of DWARF 5 (a name, an index, or
// something skipped).
std::string form_value(Bytes &b, uint64_t form, const std::vector<uint8_t> &line_str, const std::vector<uint8_t> &str,
                       uint64_t &number) {
    // Entries carry no length of their own, so each form must consume exactly its bytes for the
    // next one to be found. An unknown form has no known size; it puts the cursor past the end,
    // and read_unit then drops the unit.
    switch (form) {
    case 0x08: return b.string();                              // string
    case 0x1f: return string_at(line_str, b.take<uint32_t>()); // line_strp
    case 0x0e: return string_at(str, b.take<uint32_t>());      // strp
    case 0x0f: number = b.uleb(); return "";                   // udata
    case 0x0b: number = b.take<uint8_t>(); return "";          // data1
    case 0x05: number = b.take<uint16_t>(); return "";         // data2
    case 0x06: number = b.take<uint32_t>(); return "";         // data4
    case 0x07: number = b.take<uint64_t>(); return "";         // data8
    case 0x1e: b.skip(16); return "";                          // data16 (an MD5)
    case 0x09: b.skip(b.uleb()); return "";                    // block
    default: b.at = b.end + 1; return "";                      // unknown: stop
    }
}

std::string file_name(const std::string &name) {
    size_t slash = name.find_last_of("/\\");
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// One unit of .debug_line; `shift` moves its addresses to where the DLL is loaded.
void read_unit(Bytes b, uint32_t shift, const std::vector<uint8_t> &line_str, const std::vector<uint8_t> &str) {
    uint16_t version = b.take<uint16_t>();
    if (version < 2 || version > 5)
        return;
    if (version >= 5)
        b.skip(2); // address and segment selector sizes
    uint32_t header_length = b.take<uint32_t>();
    if (header_length > b.left())
        return;
    // The program's start comes from the header's length, not from where the parsing below stops,
    // so header fields that are not read here do no harm.
    const uint8_t *program = b.at + header_length;
    uint8_t min_length = b.take<uint8_t>();
    if (version >= 4)
        b.take<uint8_t>(); // operations per instruction
    bool default_stmt = b.take<uint8_t>();
    (void)default_stmt;
    int8_t line_base = b.take<int8_t>();
    uint8_t line_range = b.take<uint8_t>(), opcode_base = b.take<uint8_t>();
    // line_range is a divisor below.
    if (!line_range || !opcode_base)
        return;
    // How many LEB128 operands each standard opcode takes, so that unhandled ones can be stepped
    // over. Slot 0 stays unused, as opcode 0 introduces the extended ones.
    std::vector<uint8_t> lengths(opcode_base);
    for (int i = 1; i < opcode_base; i++)
        lengths[size_t(i)] = b.take<uint8_t>();
    // Maps the unit's own file numbers to places in the list shared by all units.
    std::vector<uint32_t> unit_files; // into files
    if (version >= 5) {
        // Directories come first, then files, both in the same layout. The directories are read
        // only to reach the files.
        for (int table = 0; table < 2; table++) {
            std::vector<std::pair<uint64_t, uint64_t>> format(b.take<uint8_t>());
            for (auto &f : format) {
                f.first = b.uleb();
                f.second = b.uleb();
            }
            for (uint64_t n = b.uleb(), i = 0; i < n && b.ok(); i++) {
                std::string name;
                for (const auto &f : format) {
                    uint64_t number = 0;
                    std::string s = form_value(b, f.second, line_str, str, number);
                    if (f.first == 1) // DW_LNCT_path
                        name = s;
                }
                if (table == 1) {
                    unit_files.push_back(uint32_t(files.size()));
                    files.push_back(file_name(name));
                }
            }
        }
    } else {
        // An empty string ends this list, and the file list after it.
        while (b.at < b.end && *b.at) // include directories
            b.string();
        b.skip(1);
        unit_files.push_back(uint32_t(files.size())); // file 0 is none before version 5
        files.push_back("?");
        while (b.at < b.end && *b.at) {
            unit_files.push_back(uint32_t(files.size()));
            files.push_back(file_name(b.string()));
            // Directory, time and size are unused, but must be consumed to reach the next name.
            b.uleb(), b.uleb(), b.uleb();
        }
    }
    // emit falls back to unit_files[0], so the list must not be empty once the program runs.
    if (!b.ok() || unit_files.empty())
        return;
    b.at = program;
    uint32_t address = 0, file = 1, line = 1;
    // The sum wraps at 32 bits, so a DLL loaded below its preferred base works too: with ImageBase
    // 0x10000000 and base 0x00400000, shift is 0xf0400000 and 0x10001000 becomes 0x00401000.
    auto emit = [&](uint32_t at_line) {
        rows.push_back({address + shift, unit_files[file < unit_files.size() ? file : 0], at_line});
    };
    while (b.at < b.end) {
        uint8_t op = b.take<uint8_t>();
        // A special opcode moves address and line at once and adds a row. With opcode_base 13,
        // line_base -5, line_range 14 and min_length 1, op 75 gives adjusted 62: the address grows
        // by 62 / 14 = 4, the line by -5 + 62 % 14 = 1.
        if (op >= opcode_base) {
            uint8_t adjusted = uint8_t(op - opcode_base);
            address += uint32_t(adjusted / line_range) * min_length;
            line += uint32_t(line_base + adjusted % line_range);
            emit(line);
        } else if (op == 0) { // extended
            uint64_t length = b.uleb();
            if (length > b.left())
                break;
            // Taken before the operands are read, so that extended opcodes not handled here are
            // skipped whole.
            const uint8_t *next = b.at + length;
            uint8_t sub = length ? b.take<uint8_t>() : 0;
            if (sub == 1) { // end_sequence
                emit(0);
                address = 0, file = 1, line = 1;
            } else if (sub == 2) { // set_address
                address = b.take<uint32_t>();
            }
            b.at = next;
        } else if (op == 1) { // copy
            emit(line);
        } else if (op == 2) { // advance_pc
            address += uint32_t(b.uleb()) * min_length;
        } else if (op == 3) { // advance_line
            line += uint32_t(b.sleb());
        } else if (op == 4) { // set_file
            file = uint32_t(b.uleb());
        } else if (op == 8) { // const_add_pc
            // Advances the address as special opcode 255 would, but leaves the line alone and adds
            // no row.
            address += uint32_t((255 - opcode_base) / line_range) * min_length;
        } else if (op == 9) { // fixed_advance_pc
            // The operand is a plain 16-bit number, and is not scaled by min_length.
            address += b.take<uint16_t>();
        } else {
            for (int i = 0; i < lengths[op]; i++)
                b.uleb();
        }
    }
}

} // namespace

// Adds one DLL to the shared tables; `base` is where it was actually loaded. A file without PE
// headers adds nothing.
void read_code_lines(const std::string &file, const std::string &name, uint32_t base) {
    std::vector<uint8_t> d = file_contents(file);
    CoffImage image(d);
    if (!image.nt)
        return;
    const pe::CoffHeader &coff = image.nt->FileHeader;
    uint32_t shift = base - image.nt->OptionalHeader.ImageBase;
    // Added before any symbols are looked for, so a DLL without them still gets its name and
    // offset from code_line.
    images.push_back({base, image.nt->OptionalHeader.SizeOfImage, name});
    const pe::SectionHeader *sections = image.sections;
    // The functions.
    for (uint32_t i = 0; i < image.symbol_count; i++) {
        const CoffSymbol &s = image.symbol(i);
        // Auxiliary records take up slots in the symbol table and would otherwise be read as
        // symbols.
        i += s.aux_count;
        if ((s.storage_class != COFF_CLASS_EXTERNAL && s.storage_class != COFF_CLASS_STATIC) ||
            (s.type & 0x30) != COFF_TYPE_FUNCTION || s.section < 1 || s.section > coff.NumberOfSections)
            continue;
        std::string function = image.name_of(s);
        // Only one underscore goes, so a C++ name such as __Z3foov keeps the one that its mangling
        // starts with.
        if (!function.empty() && function[0] == '_') // the cdecl decoration
            function.erase(0, 1);
        // Section numbers count from 1, and the symbol's value is an offset within its section.
        functions.push_back({base + sections[s.section - 1].VirtualAddress + s.value, function});
    }
    // The DWARF sections, by their long names.
    std::map<std::string, std::vector<uint8_t>> debug;
    for (uint32_t i = 0; i < coff.NumberOfSections; i++) {
        const pe::SectionHeader &h = sections[i];
        std::string section = image.section_name(h);
        // The raw size is padded to the file's alignment, so the smaller one is the true length:
        // 0x1234 in memory and 0x1400 in the file gives 0x1234.
        uint64_t size = std::min(h.VirtualSize ? h.VirtualSize : h.SizeOfRawData, h.SizeOfRawData);
        if (section.compare(0, 7, ".debug_") == 0 && h.PointerToRawData + size <= d.size())
            debug[section].assign(d.begin() + h.PointerToRawData, d.begin() + h.PointerToRawData + size);
    }
    // A missing section becomes an empty vector, so the loop does not run. The lookups below may
    // add entries to the map without moving this one.
    const std::vector<uint8_t> &lines = debug[".debug_line"];
    for (size_t unit = 0; unit + 4 <= lines.size();) {
        uint32_t length;
        memcpy(&length, lines.data() + unit, 4);
        if (length >= 0xfffffff0 || length > lines.size() - unit - 4) // 64-bit DWARF, or broken
            break;
        read_unit(Bytes{lines.data() + unit + 4, lines.data() + unit + 4 + length}, shift, debug[".debug_line_str"],
                  debug[".debug_str"]);
        // Steps by the unit's own length, so one that read_unit gave up on does not stop those
        // after it.
        unit += 4 + size_t(length);
    }
    std::stable_sort(functions.begin(), functions.end(),
                     [](const Function &a, const Function &b) { return a.address < b.address; });
    std::stable_sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) { return a.address < b.address; });
}

bool code_line(uint32_t address, CodeLine &out) {
    out = CodeLine{};
    // Unsigned subtraction checks both ends at once: an address below the base wraps to a huge
    // number, which is not less than the size.
    auto image = std::find_if(images.begin(), images.end(), [&](const Image &i) { return address - i.base < i.size; });
    if (image == images.end())
        return false;
    out.dll = image->name.c_str();
    out.dll_offset = address - image->base;
    // upper_bound finds the first function above the address, so the one before it is the
    // candidate. The check against the base keeps out functions of a DLL loaded lower down.
    auto f = std::upper_bound(functions.begin(), functions.end(), address,
                              [](uint32_t a, const Function &x) { return a < x.address; });
    if (f != functions.begin() && (f - 1)->address >= image->base) {
        --f;
        out.function = f->name.c_str();
        out.function_offset = address - f->address;
    }
    auto r =
        std::upper_bound(rows.begin(), rows.end(), address, [](uint32_t a, const Row &x) { return a < x.address; });
    if (r != rows.begin() && (r - 1)->line && (r - 1)->address >= image->base) {
        out.file = files[(r - 1)->file].c_str();
        out.line = (r - 1)->line;
    }
    return true;
}

} // namespace qdsim
