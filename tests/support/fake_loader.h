// A stand-in for the patch loader's side of Qd_Apply: a `write` that records
// each call and puts the bytes into memory, a `log` that formats and records
// each line.
#pragma once
#include <stdint.h>
#include <functional>
#include <string>
#include <vector>
#include "apply/loader_abi.h"

namespace fake_loader {

struct Write {
    uint32_t rva;
    std::vector<uint8_t> bytes; // copied during the call
    const void *source;         // the pointer handed to write
    const char *name;           // as handed over, null included
};

// Clears the records; every write succeeds and nothing is placed in memory.
void reset();
// Writes that fall inside [base, base + size) are put in memory.
void set_memory(uint32_t base, uint32_t size);
// The write call with this index (0 for the first) returns 0 and places nothing.
void fail_write(int index);

// Runs inside every write call, after it has been recorded.
void on_write(std::function<void()> action);

// A version 2 context with this loader's write and log.
QdApplyContext context(uint32_t image_base, uint32_t pool = 0);

std::vector<Write> &writes();
std::vector<std::string> &lines();

} // namespace fake_loader
