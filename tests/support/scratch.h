// Readable, writable and executable memory standing in for the game's image
// in the apply tests, mapped once near the test program so that rel32 jumps
// between the two reach.
#pragma once
#include <stdint.h>

enum : uint32_t { SCRATCH_BASE = 0x20000000, SCRATCH_SIZE = 0x100000 };

// The mapped area, filled with 0xCC on every call.
uint8_t *scratch_image();
