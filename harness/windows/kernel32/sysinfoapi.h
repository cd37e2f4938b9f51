// The clock (clock.cpp): simulated, so transcripts do not change from run
// to run.
#pragma once
#include <stdint.h>

namespace pe {

uint64_t clock_now(); // FILETIME, UTC; each reading moves it 1 ms on
void clock_advance(uint64_t ms);
uint64_t clock_ms_since_boot(); // GetTickCount's reading, without moving the clock

} // namespace pe
