// The entry table: accepted registrations, kept in the root list's order.
#include <string.h>
#include "registry/ascii_compare.h"
#include "registry/registry.h"

OptionsEntry entries[MAX_ENTRIES];
uint32_t entry_count;

int add_entry(OptionsEntry entry, RejectInfo *why) {
    if (entry_count == MAX_ENTRIES) {
        if (why) *why = RejectInfo{Reject::TABLE_FULL, -1, -1, -1};
        return 0;
    }
    // The walk never stops early: an equal id may stand anywhere, since the
    // table is ordered by name, not by id.
    uint32_t at = 0;
    for (uint32_t i = 0; i < entry_count; i++) {
        int by_name = ascii_compare(entries[i].name, entry.name);
        int by_id = ascii_compare(entries[i].id, entry.id);
        if (by_id == 0) {
            if (why) *why = RejectInfo{Reject::DUPLICATE_ID, -1, -1, -1};
            return 0;
        }
        if (by_name < 0 || (by_name == 0 && by_id < 0)) at = i + 1;
    }
    memmove(&entries[at + 1], &entries[at], (entry_count - at) * sizeof entries[0]);
    entries[at] = entry;
    entry_count++;
    return 1;
}

void registry_reset() {
    memset(entries, 0, sizeof entries);
    entry_count = 0;
}
