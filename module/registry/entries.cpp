// The entry table: accepted registrations, kept in the root list's order.
#include <string.h>
#include "registry/ascii_compare.h"
#include "registry/registry.h"

namespace tarvel {

OptionsEntry entries[MAX_ENTRIES];
uint32_t entry_count;

int root_order(const char *name_a, const char *id_a, const char *name_b, const char *id_b) {
    int by_name = ascii_compare(name_a, name_b);
    return by_name ? by_name : ascii_compare(id_a, id_b);
}

int add_entry(OptionsEntry entry, RejectInfo *why) {
    Reject rule = table_rule(entry_count, entry.id, [](uint32_t i) { return entries[i].id; });
    if (rule != Reject::ACCEPTED) {
        if (why)
            *why = RejectInfo{rule, -1, -1, -1};
        return 0;
    }
    uint32_t at = 0; // behind the last entry listed before it
    for (uint32_t i = 0; i < entry_count; i++)
        if (root_order(entries[i].name, entries[i].id, entry.name, entry.id) < 0)
            at = i + 1;
    memmove(&entries[at + 1], &entries[at], (entry_count - at) * sizeof entries[0]);
    entries[at] = entry;
    entry_count++;
    return 1;
}

const QdOptionsSlider *slider_of_field(const QdOptionsGroup *group, QdOptionsSliderTable sliders, uint32_t page,
                                       uint32_t field) {
    if (!group || !(group->pages[page].fields[field].flags & QD_FIELD_SLIDER))
        return nullptr;
    QdOptionsPageSliders cells = sliders ? sliders[page] : nullptr;
    if (cells && cells[field])
        return cells[field];
    return group->default_slider;
}

void registry_reset() {
    memset(entries, 0, sizeof entries);
    entry_count = 0;
}

} // namespace tarvel
