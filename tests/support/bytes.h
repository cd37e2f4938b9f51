// Byte strings for the tests of patch bytes.
#pragma once
#include <stdint.h>
#include <vector>

using Bytes = std::vector<uint8_t>;

// A 32-bit number as it stands in memory: little-endian.
inline Bytes le(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

inline Bytes concat(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
