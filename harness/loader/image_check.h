// What Windows' loader checks before it runs a DLL's code: a damaged or
// truncated file is refused with the reason, never mapped half-way.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <string>
#include "loader/pe_format.h"

namespace pe {

// A name from the image for a message: bytes outside printable ASCII as
// \xNN, so that a damaged name never writes raw bytes; at most `limit` bytes
// are read.
std::string printable(const char *text, size_t limit = SIZE_MAX);

// Before mapping, on the file: the headers, the section table, sizes and
// alignment.  The reason Windows would refuse the file, "" when none.
std::string header_fault(const uint8_t *file, size_t size, const NtHeaders32 *nt);
// Where a section's raw data starts in the file: Windows reads it from the
// 512-byte boundary at or below PointerToRawData.
uint32_t raw_data_offset(const OptionalHeader32 &opt, const SectionHeader &section);
// After mapping (image holds `size` bytes): the directories the loader reads
// lie inside the image, the import directory inside a section, and the
// relocation blocks are whole.  Relocations are checked whenever Windows
// would apply them: the DLL moved, or it asks to be moved (dynamic base).
std::string directory_fault(const uint8_t *image, uint32_t size, const NtHeaders32 *nt, bool moved);

} // namespace pe
