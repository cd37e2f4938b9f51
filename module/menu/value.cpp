// The calls into providers: every get and set passes the guard (guard.S),
// and a registration whose callback faulted is never called again.
#include <string.h>
#include "bridge/calls.h"
#include "menu/state.h"
#include "runtime/platform.h"

namespace tarvel {

namespace {

// Faulted registrations, by the run of pages they own (a group's pages are
// one array).  Kept for the rest of the process: opt_open does not clear
// them, and a registration cannot be replaced.
struct BrokenPages {
    const QdOptionsPage *first, *end;
};
BrokenPages broken[MAX_ENTRIES];
uint32_t broken_count;

void mark_broken(const QdOptionsPage *page) {
    BrokenPages pages = {page, page + 1};
    for (uint32_t i = 0; i < entry_count; i++) {
        const QdOptionsGroup *g = entries[i].group;
        if (g && page >= g->pages && page < g->pages + g->page_count)
            pages = {g->pages, g->pages + g->page_count};
    }
    if (broken_count < MAX_ENTRIES)
        broken[broken_count++] = pages;
}

const uint32_t STATUS_STACK_OVERFLOW = 0xc00000fd;

// A callback that ran out of stack spent the stack's guard page: without a
// new one the next overflow, in another provider or in the game, would end
// the process without a word.  The guard page goes back below the current
// frame; where there is no room for it, no provider is called again.
void after_fault(const QdOptionsPage *page, uint32_t code) {
    mark_broken(page);
    if (code == STATUS_STACK_OVERFLOW && !qd_reset_stack_guard()) {
        broken[0] = {nullptr, reinterpret_cast<const QdOptionsPage *>(UINTPTR_MAX)}; // every page
        broken_count = 1;
    }
}

} // namespace

bool is_broken(const QdOptionsPage *page) {
    for (uint32_t i = 0; i < broken_count; i++)
        if (page >= broken[i].first && page < broken[i].end)
            return true;
    return false;
}

void forget_broken() { broken_count = 0; }

QdOptionsValue get_value(const QdOptionsPage *page, int32_t field) {
    QdOptionsValue value;
    memset(&value, 0, sizeof value);
    if (is_broken(page)) {
        value.choice = -1; // neither a choice nor a text: shown as "-"
        return value;
    }
    if (uint32_t code = uint32_t(opt_guarded_get(page->get, field, &value) >> 32)) {
        after_fault(page, code);
        memset(&value, 0, sizeof value); // whatever it wrote before the fault
        value.choice = -1;
        return value;
    }
    value.text[QD_MAX_TEXT] = 0; // a provider may fill every byte
    return value;
}

int32_t set_value(const QdOptionsPage *page, int32_t field, int32_t choice, const char *text) {
    if (is_broken(page))
        return SET_BROKEN;
    uint64_t answer = opt_guarded_set(page->set, field, choice, text);
    if (uint32_t code = uint32_t(answer >> 32)) {
        after_fault(page, code);
        return SET_BROKEN;
    }
    return int32_t(answer);
}

} // namespace tarvel
