// The module's entry on the game's options page, called by the jump hook in
// the page build (options_entry.S).
#pragma once
#include <stdint.h>

// Appends the "tarvel" item behind item `last` when `page` is the options
// page and it holds the "hud" item to copy; otherwise changes nothing.
extern "C" void opt_append(uint32_t last, uint32_t page);
