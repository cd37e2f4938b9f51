// The provider registry: validation of settings descriptions and the sorted
// table of accepted registrations.
#pragma once
#include <stdint.h>
#include "qd_options.h"

// One accepted registration.  Every field is a copy of a provider's pointer.
struct OptionsEntry {
    const char *id;
    const char *name;
    const char *description;
    const QdOptionsPage *page;   // a page registered on its own, else null
    const QdOptionsGroup *group; // a group, else null
    QdOptionsSliderTable sliders; // per-field sliders of QdOptions_RegisterGroupEx, or null
};
static_assert(sizeof(OptionsEntry) == 24, "OptionsEntry is six 32-bit fields");

enum { MAX_ENTRIES = 32 };

// Slots 0..entry_count-1 in use, ascending by name, then by id (ASCII case folded).
extern OptionsEntry entries[MAX_ENTRIES];
extern uint32_t entry_count;
