// The menu's state record and the operations the menu's files share; the
// slider editor's own state is in slider.h.
#pragma once
#include <stdint.h>
#include "menu/menu.h"
#include "menu/paging.h"

namespace tarvel {

struct MenuState {
    MenuView view;
    // The registration opened from the root list.  A copy, not a slot: a
    // registration accepted while the menu is open moves slots, and the menu
    // must keep acting on what the player chose.
    OptionsEntry entry;
    const QdOptionsPage *page;       // open in the page or field view
    int32_t field;                   // open field within page
    int32_t root_screen;             // screen of the root list
    int32_t field_first;             // first field shown in the page view
    const char *heading;             // heading line handed to the game's modal
    const char *labels[LABEL_SLOTS]; // body rows, then footer buttons
    int32_t body_count;
    int32_t label_count;
    int32_t prev; // index of "Previous" in labels, or -1
    int32_t next; // index of "Next" in labels, or -1
    int32_t top;
    int32_t bottom;
    char title[128];   // heading's first line, made by show()
    const char *error; // message under the rows, or null
    int32_t restart_notice;
    char edit_buffer[QD_MAX_TEXT + 1]; // text handed to the game's text-entry modal
    // The registrations whose names the root view lists, row by row.
    OptionsEntry root_rows[ROOT_WHOLE];
};

// The text box edits a copy of the field's value, of as many bytes.
static_assert(sizeof MenuState::edit_buffer == sizeof QdOptionsValue::text, "a value's text fits the edit buffer");

extern MenuState menu;

// views.cpp
const QdOptionsField *current_field();
bool has_sections();
const QdOptionsSlider *field_slider();
const QdOptionsSlider *active_slider();
void show(MenuView view, int32_t selected);
void show_parent();
void open_page(const QdOptionsPage *page);
void open_field(int32_t index);

// value.cpp: a field's value as its provider reports it now, and storing
// one.  A registration whose get or set faulted is broken: it is not called
// again, its values read as choice -1 with an empty text ("-") and set_value
// answers SET_BROKEN, a failure.
QdOptionsValue get_value(const QdOptionsPage *page, int32_t field);
int32_t set_value(const QdOptionsPage *page, int32_t field, int32_t choice, const char *text);
const int32_t SET_BROKEN = -1;
bool is_broken(const QdOptionsPage *page);
// For tests, which each start with no broken registration.
void forget_broken();

// actions.cpp: stores through the open page's set and keeps the outcome for
// the message line; returns the provider's status.
int32_t save(int32_t choice, const char *text);

} // namespace tarvel
