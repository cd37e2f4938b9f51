// Register checks shared by the tests of register-level code.
#pragma once
#include <gtest/gtest.h>
#include "sim/sim.h"

// An address as the game's registers and stack words hold it.
inline uint32_t addr(const void *p) { return reinterpret_cast<uint32_t>(p); }

// Every general register but EAX, ESP included, as in `want`.
inline void expect_all_but_eax(const sim::Regs &got, const sim::Regs &want, const std::string &what = "") {
    EXPECT_EQ(got.ebx, want.ebx) << what;
    EXPECT_EQ(got.ecx, want.ecx) << what;
    EXPECT_EQ(got.edx, want.edx) << what;
    EXPECT_EQ(got.esi, want.esi) << what;
    EXPECT_EQ(got.edi, want.edi) << what;
    EXPECT_EQ(got.ebp, want.ebp) << what;
    EXPECT_EQ(got.esp, want.esp) << what;
}

// `in` with ESP where a balanced call returns: what a caller must get back.
inline sim::Regs as_returned(sim::Regs in) {
    in.esp = sim::call_esp();
    return in;
}
