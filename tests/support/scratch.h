// Readable, writable and executable memory standing in for the game's image
// in the apply tests, mapped once near the test program so that rel32 jumps
// between the two reach.
#pragma once
#include <stdint.h>

enum : uint32_t { SCRATCH_BASE = 0x20000000, SCRATCH_SIZE = 0x100000 };

// The mapped area, filled with 0xCC on every call.
uint8_t *scratch_image();

#include <gtest/gtest.h>
#include "support/fake_loader.h"

// The apply tests' start: a fresh scratch image the loader's write reaches,
// and a version 2 context over it.
class ScratchApply : public ::testing::Test {
protected:
    void SetUp() override {
        image = scratch_image();
        fake_loader::reset();
        fake_loader::set_memory(SCRATCH_BASE, SCRATCH_SIZE);
        ctx = fake_loader::context(SCRATCH_BASE);
    }
    uint8_t *image;
    QdApplyContext ctx;
};
