// The game's headers at its image base, as Windows maps them: a patch that
// checks which build of the game it runs in (the PE header's time stamp, the
// image size) or walks the game's sections to find code reads what the
// simulated layout holds, not zeros.  The layout is the simulation's own:
// code below SIM_DATA_START, the game's variables from there to the end.
#include <cstring>

#include "bridge/game.h"
#include "loader/pe_format.h"
#include "sim/sim.h"

namespace sim {

namespace {

const uint32_t HEADERS_SIZE = 0x400; // file-aligned, inside the first page
const uint32_t NT_AT = 0x80;         // e_lfanew: after the DOS header and its stub
const uint32_t DATA_RVA = SIM_DATA_START - GAME_IMAGE_BASE;

enum : uint32_t {
    SCN_CODE = 0x20,
    SCN_INITIALIZED_DATA = 0x40,
    SCN_EXECUTE = 0x20000000,
    SCN_READ = 0x40000000,
    SCN_WRITE = 0x80000000,
};

pe::SectionHeader section(const char *name, uint32_t rva, uint32_t size, uint32_t file_at, uint32_t flags) {
    pe::SectionHeader s = {};
    std::strncpy(s.Name, name, sizeof s.Name);
    s.VirtualSize = size;
    s.VirtualAddress = rva;
    s.SizeOfRawData = size;
    s.PointerToRawData = file_at;
    s.Characteristics = flags;
    return s;
}

} // namespace

void write_image_header() {
    uint8_t *base = reinterpret_cast<uint8_t *>(GAME_IMAGE_BASE);
    std::memset(base, 0, HEADERS_SIZE);
    pe::DosHeader *dos = reinterpret_cast<pe::DosHeader *>(base);
    dos->e_magic = 0x5a4d; // "MZ"
    dos->e_lfanew = NT_AT;
    std::memcpy(base + sizeof(pe::DosHeader), "This program cannot be run in DOS mode.\r\r\n$", 44);

    pe::NtHeaders32 *nt = reinterpret_cast<pe::NtHeaders32 *>(base + NT_AT);
    nt->Signature = 0x4550; // "PE\0\0"
    nt->FileHeader.Machine = 0x14c;
    nt->FileHeader.NumberOfSections = 2;
    nt->FileHeader.SizeOfOptionalHeader = sizeof(pe::OptionalHeader32);
    nt->FileHeader.Characteristics = 0x0103; // relocations stripped, executable, 32-bit
    pe::OptionalHeader32 &opt = nt->OptionalHeader;
    opt.Magic = 0x10b;
    opt.MajorLinkerVersion = 6;
    opt.SizeOfCode = DATA_RVA - 0x1000;
    opt.SizeOfInitializedData = SIM_IMAGE_END - SIM_DATA_START;
    opt.AddressOfEntryPoint = 0x1000;
    opt.BaseOfCode = 0x1000;
    opt.BaseOfData = DATA_RVA;
    opt.ImageBase = GAME_IMAGE_BASE;
    opt.SectionAlignment = 0x1000;
    opt.FileAlignment = 0x200;
    opt.MajorOperatingSystemVersion = 4;
    opt.MajorSubsystemVersion = 4;
    opt.SizeOfImage = SIM_IMAGE_END - GAME_IMAGE_BASE;
    opt.SizeOfHeaders = HEADERS_SIZE;
    opt.Subsystem = 2; // a Windows GUI program
    opt.SizeOfStackReserve = 0x100000;
    opt.SizeOfStackCommit = 0x1000;
    opt.SizeOfHeapReserve = 0x100000;
    opt.SizeOfHeapCommit = 0x1000;
    opt.NumberOfRvaAndSizes = pe::DIR_COUNT;

    pe::SectionHeader *sections = reinterpret_cast<pe::SectionHeader *>(&opt + 1);
    sections[0] = section(".text", 0x1000, opt.SizeOfCode, HEADERS_SIZE, SCN_CODE | SCN_EXECUTE | SCN_READ);
    sections[1] = section(".data", DATA_RVA, opt.SizeOfInitializedData, HEADERS_SIZE + opt.SizeOfCode,
                          SCN_INITIALIZED_DATA | SCN_READ | SCN_WRITE);
}

} // namespace sim
