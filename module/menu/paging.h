// How the menu cuts its lists into screens, for the views and for qdsim's
// walk through them.  A list of up to *_WHOLE rows shows on one screen;
// a longer one shows *_SCREEN rows a screen, with "Previous" on every
// screen but the first and "Next" on every screen but the last.
#pragma once
#include <stdint.h>
#include "registry/registry.h"

namespace tarvel {

enum : int32_t {
    ROOT_WHOLE = 7, // registrations in the root list
    ROOT_SCREEN = 5,
    PAGE_WHOLE = 7, // fields in the page view
    PAGE_SCREEN = 6,
};
// A screen of a long list is no longer than a list shown whole: the menu
// keeps the registrations of a root screen in ROOT_WHOLE slots.
static_assert(ROOT_SCREEN <= ROOT_WHOLE && PAGE_SCREEN <= PAGE_WHOLE, "a long list's screen holds fewer rows");

constexpr uint32_t larger(uint32_t a, uint32_t b) { return a > b ? a : b; }

// The most labels a list of up to `limit` rows needs on one screen: its rows,
// "Previous" and "Next" where it has them, and the closing label.
constexpr uint32_t list_labels(uint32_t limit, uint32_t whole, uint32_t screen) {
    if (limit <= whole)
        return limit + 1;
    // A screen between a first and a last one exists only past two screens.
    return larger(whole + 1, screen + (limit > 2 * screen ? 3 : 2));
}

// The most labels any view needs: the root list, the sections, the page
// view, and the field view (a choice's options, or at most four labels of a
// text or slider field).
constexpr uint32_t MAX_LABELS =
    larger(larger(list_labels(MAX_ENTRIES, ROOT_WHOLE, ROOT_SCREEN), MAX_GROUP_PAGES + 1),
           larger(list_labels(MAX_PAGE_FIELDS_EX, PAGE_WHOLE, PAGE_SCREEN), larger(MAX_FIELD_OPTIONS + 1, 4)));

// The menu's label slots: its array of labels, the game's rectangles it
// lays out for them, and what qdsim's hit test looks through.
enum : uint32_t { LABEL_SLOTS = 8 };
static_assert(MAX_LABELS <= LABEL_SLOTS, "a view may need more labels than the menu has slots");

} // namespace tarvel
