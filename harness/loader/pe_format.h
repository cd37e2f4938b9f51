// The parts of the PE32 file format the loader reads, with the layouts of
// the Windows headers (all fields little-endian, RVAs relative to the image).
#pragma once
#include <stddef.h>
#include <stdint.h>

namespace pe {

struct DosHeader {
    uint16_t e_magic; // "MZ"
    uint16_t unused[29];
    uint32_t e_lfanew; // file offset of the NT headers
};
static_assert(sizeof(DosHeader) == 64, "IMAGE_DOS_HEADER");

struct CoffHeader {
    uint16_t Machine; // 0x14c: i386
    uint16_t NumberOfSections;
    uint32_t TimeDateStamp;
    uint32_t PointerToSymbolTable;
    uint32_t NumberOfSymbols;
    uint16_t SizeOfOptionalHeader;
    uint16_t Characteristics;
};
static_assert(sizeof(CoffHeader) == 20, "IMAGE_FILE_HEADER");

struct DirectoryEntry {
    uint32_t VirtualAddress;
    uint32_t Size;
};

enum {
    DIR_EXPORT = 0,
    DIR_IMPORT = 1,
    DIR_BASERELOC = 5,
    DIR_TLS = 9,
    DIR_COUNT = 16,
};

struct OptionalHeader32 {
    uint16_t Magic; // 0x10b: PE32
    uint8_t MajorLinkerVersion, MinorLinkerVersion;
    uint32_t SizeOfCode, SizeOfInitializedData, SizeOfUninitializedData;
    uint32_t AddressOfEntryPoint;
    uint32_t BaseOfCode, BaseOfData;
    uint32_t ImageBase;
    uint32_t SectionAlignment, FileAlignment;
    uint16_t MajorOperatingSystemVersion, MinorOperatingSystemVersion;
    uint16_t MajorImageVersion, MinorImageVersion;
    uint16_t MajorSubsystemVersion, MinorSubsystemVersion;
    uint32_t Win32VersionValue;
    uint32_t SizeOfImage, SizeOfHeaders, CheckSum;
    uint16_t Subsystem, DllCharacteristics;
    uint32_t SizeOfStackReserve, SizeOfStackCommit, SizeOfHeapReserve, SizeOfHeapCommit;
    uint32_t LoaderFlags;
    uint32_t NumberOfRvaAndSizes;
    DirectoryEntry DataDirectory[DIR_COUNT];
};
static_assert(sizeof(OptionalHeader32) == 224, "IMAGE_OPTIONAL_HEADER32");

struct NtHeaders32 {
    uint32_t Signature; // "PE\0\0"
    CoffHeader FileHeader;
    OptionalHeader32 OptionalHeader;
};

struct SectionHeader {
    char Name[8];
    uint32_t VirtualSize, VirtualAddress;
    uint32_t SizeOfRawData, PointerToRawData;
    uint32_t PointerToRelocations, PointerToLinenumbers;
    uint16_t NumberOfRelocations, NumberOfLinenumbers;
    uint32_t Characteristics;
};
static_assert(sizeof(SectionHeader) == 40, "IMAGE_SECTION_HEADER");

struct ExportDirectory {
    uint32_t Characteristics, TimeDateStamp;
    uint16_t MajorVersion, MinorVersion;
    uint32_t Name; // RVA of the module's own name
    uint32_t Base; // ordinal of AddressOfFunctions[0]
    uint32_t NumberOfFunctions, NumberOfNames;
    uint32_t AddressOfFunctions, AddressOfNames, AddressOfNameOrdinals; // RVAs
};
static_assert(sizeof(ExportDirectory) == 40, "IMAGE_EXPORT_DIRECTORY");

struct ImportDescriptor {
    uint32_t OriginalFirstThunk; // RVA of the lookup table (0: use FirstThunk)
    uint32_t TimeDateStamp, ForwarderChain;
    uint32_t Name;       // RVA of the DLL's name
    uint32_t FirstThunk; // RVA of the import address table
};
static_assert(sizeof(ImportDescriptor) == 20, "IMAGE_IMPORT_DESCRIPTOR");
enum : uint32_t { IMPORT_BY_ORDINAL = 0x80000000u };

struct BaseRelocationBlock {
    uint32_t VirtualAddress; // page RVA
    uint32_t SizeOfBlock;    // including this header; followed by 16-bit entries
};
enum { REL_BASED_ABSOLUTE = 0, REL_BASED_HIGHLOW = 3 };

struct TlsDirectory32 { // addresses are VAs, relocated like any other
    uint32_t StartAddressOfRawData, EndAddressOfRawData;
    uint32_t AddressOfIndex;
    uint32_t AddressOfCallBacks; // null-terminated array of callbacks
    uint32_t SizeOfZeroFill;
    uint32_t Characteristics;
};
static_assert(sizeof(TlsDirectory32) == 24, "IMAGE_TLS_DIRECTORY32");

enum { DLL_PROCESS_DETACH = 0, DLL_PROCESS_ATTACH = 1 };

} // namespace pe
