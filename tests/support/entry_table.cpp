// Stand-in for the registry's entry table until the registry is merged.
#include "registry/registry.h"
OptionsEntry entries[MAX_ENTRIES];
uint32_t entry_count;
