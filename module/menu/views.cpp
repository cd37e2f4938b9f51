// The menu's views: building the labels and the panel of each level of the
// settings tree, handing them to the game's list modal, and moving down and
// up the tree.
#include "menu/join.h"
#include "menu/layout.h"
#include "menu/slider.h"
#include "menu/state.h"
#include "bridge/calls.h"
#include "bridge/game.h"

namespace tarvel {

MenuState menu;

const QdOptionsField *current_field() { return &menu.page->fields[menu.field]; }

bool has_sections() { return menu.entry.group && menu.entry.group->page_count > 1; }

const QdOptionsSlider *field_slider() {
    const QdOptionsGroup *group = menu.entry.group;
    return slider_of_field(group, menu.entry.sliders, uint32_t(menu.page - (group ? group->pages : menu.page)),
                           uint32_t(menu.field));
}

const QdOptionsSlider *active_slider() { return menu.view == VIEW_FIELD ? field_slider() : nullptr; }

namespace {

// The first registration on the root list's screen `root_screen`.
uint32_t root_first() { return uint32_t(ROOT_SCREEN) * uint32_t(menu.root_screen); }

// Rows on the root list's screen `root_screen`: the whole list when it fits one
// screen, else ROOT_SCREEN a screen.
uint32_t root_rows_shown() {
    uint32_t n = entry_count - root_first();
    return n > uint32_t(ROOT_SCREEN) && entry_count > uint32_t(ROOT_WHOLE) ? uint32_t(ROOT_SCREEN) : n;
}

// Each view's heading line and body rows, into menu.heading and the first
// labels; each returns the row count.

uint32_t root_labels() {
    menu.heading = "tarvel";
    uint32_t first = root_first();
    uint32_t n = root_rows_shown();
    // The screen keeps the registrations it lists: a registration accepted
    // while it is open moves slots, not the rows shown.
    for (uint32_t i = 0; i < n; i++) {
        menu.root_rows[i] = entries[first + i];
        menu.labels[i] = entries[first + i].name;
    }
    return n;
}

uint32_t section_labels() {
    const QdOptionsGroup *group = menu.entry.group;
    menu.heading = menu.entry.name;
    for (uint32_t i = 0; i < group->page_count; i++)
        menu.labels[i] = group->pages[i].name;
    return group->page_count;
}

// `selected` is the field to select; it comes back as its row on the screen
// shown.
uint32_t page_labels(int32_t &selected) {
    const QdOptionsPage *page = menu.page;
    menu.heading = page->name;
    uint32_t first = 0;
    uint32_t n = page->field_count;
    if (n > uint32_t(PAGE_WHOLE)) {
        // PAGE_SCREEN fields a screen; the screen is the one holding `selected`.
        first = uint32_t(selected) - uint32_t(selected) % PAGE_SCREEN;
        n = page->field_count - first < uint32_t(PAGE_SCREEN) ? page->field_count - first : uint32_t(PAGE_SCREEN);
        selected = int32_t(uint32_t(selected) - first);
    }
    menu.field_first = int32_t(first);
    for (uint32_t i = 0; i < n; i++)
        menu.labels[i] = page->fields[first + i].name;
    return n;
}

uint32_t field_labels(const QdOptionsSlider *editor) {
    const QdOptionsField *field = current_field();
    menu.heading = field->name;
    if (editor) {
        menu.labels[0] = "Adjust slider";
        return 1;
    }
    if (field->option_count) {
        for (uint32_t i = 0; i < field->option_count; i++)
            menu.labels[i] = field->options[i];
        return field->option_count;
    }
    uint32_t n = 0;
    menu.labels[n++] = "Edit value";
    if (field->flags & QD_FIELD_FALLBACK)
        menu.labels[n++] = "Use fallback";
    return n;
}

// The footer behind the `rows` body rows: the slider editor's buttons,
// "Previous" and "Next" where the list goes on, and the closing label.
// Returns the label count.
uint32_t footer_labels(MenuView view, const QdOptionsSlider *editor, uint32_t rows) {
    const char **label = menu.labels;
    uint32_t count = rows;
    if (editor) {
        label[count++] = "Save";
        if (current_field()->flags & QD_FIELD_FALLBACK)
            label[count++] = "Use fallback";
    }
    // Where the rows shown begin in the whole list, and its length.
    uint32_t first, total;
    if (view == VIEW_ROOT) {
        first = root_first();
        total = entry_count;
    } else if (view == VIEW_PAGE) {
        first = uint32_t(menu.field_first);
        total = menu.page->field_count;
    } else {
        label[count++] = "Back";
        return count;
    }
    if (first != 0) {
        menu.prev = int32_t(count);
        label[count++] = "Previous";
    }
    if (first + rows < total) {
        menu.next = int32_t(count);
        label[count++] = "Next";
    }
    label[count++] = view == VIEW_ROOT ? "Close" : "Back";
    return count;
}

// Lays out the labels' rectangles over the panel: rows stacked from the top,
// footer buttons sharing one line near the bottom.
void layout(int32_t body_count, int32_t label_count) {
    game::ItemRect *rect = game::item_rects();
    const int16_t inset = HIT_INSET_LEFT + HIT_INSET_RIGHT;
    for (int32_t i = 0; i < body_count; i++)
        rect[i] = {int16_t(menu.top + ROW_TOP + ROW_PITCH * i), PANEL_X + HIT_INSET_LEFT, PANEL_WIDTH - inset,
                   ROW_HEIGHT};
    uint32_t width = uint32_t(PANEL_WIDTH) / uint32_t(label_count - body_count);
    for (int32_t j = body_count; j < label_count; j++)
        rect[j] = {int16_t(menu.bottom - FOOTER_BOTTOM), int16_t(PANEL_X + HIT_INSET_LEFT + (j - body_count) * width),
                   int16_t(width - BUTTON_GAP - inset), BUTTON_HEIGHT};
}

// The panel's height and place: centred, as tall as its rows and chrome.
void place_panel(const QdOptionsSlider *editor) {
    int32_t h = menu.body_count ? ROW_PITCH * menu.body_count : ROW_PITCH;
    int32_t half = (CHROME_HEIGHT + (editor ? SLIDER_EXTRA : 0) + h) / 2;
    menu.top = CENTRE_Y - half;
    menu.bottom = CENTRE_Y + half;
}

// After the game's opener has set its own geometry, the menu's replaces it.
void place_modal() {
    float *rect = game::modal_rect();
    rect[0] = float(menu.top);
    rect[1] = float(MODAL_LEFT);
    rect[2] = float(menu.bottom);
    rect[3] = float(MODAL_RIGHT);
    layout(menu.body_count, menu.label_count);
}

// The heading's first line: where the view stands in the settings tree.
void make_title(MenuView view) {
    char *title = menu.title;
    const OptionsEntry &entry = menu.entry;
    if (view == VIEW_ROOT)
        join(title, sizeof menu.title, "tarvel");
    else if (view != VIEW_SECTIONS && has_sections())
        join(title, sizeof menu.title, entry.name, " / ", menu.page->name);
    else
        join(title, sizeof menu.title, "tarvel / ", entry.name);
}

} // namespace

void show(MenuView view, int32_t selected) {
    menu.view = view;
    const QdOptionsSlider *editor = active_slider();
    menu.prev = menu.next = -1;

    uint32_t rows;
    switch (view) {
    case VIEW_ROOT: rows = root_labels(); break;
    case VIEW_SECTIONS: rows = section_labels(); break;
    case VIEW_PAGE: rows = page_labels(selected); break;
    default: rows = field_labels(editor); break;
    }
    uint32_t count = footer_labels(view, editor, rows);
    make_title(view);
    menu.body_count = int32_t(rows);
    menu.label_count = int32_t(count);
    if (uint32_t(selected) >= count)
        selected = 0;
    place_panel(editor);

    game_show_modal(&menu.heading, menu.label_count, menu.labels, selected);
    place_modal();
    game_call(&qd_game_slots.modal_select, uint32_t(selected), 0);
}

// The row of the open registration on the root screen it was opened from.
// A registration accepted meanwhile may have moved it off that screen; then
// the first row is chosen rather than whatever label now stands at its index.
static int32_t root_row() {
    uint32_t k = 0;
    while (k < entry_count && entries[k].id != menu.entry.id)
        k++;
    uint32_t first = root_first();
    return k - first < root_rows_shown() ? int32_t(k - first) : 0;
}

void show_parent() {
    if (menu.view == VIEW_FIELD && menu.page->field_count > 1)
        show(VIEW_PAGE, menu.field);
    else if (menu.view == VIEW_SECTIONS)
        show(VIEW_ROOT, root_row());
    else if (has_sections())
        show(VIEW_SECTIONS, int32_t(menu.page - menu.entry.group->pages));
    else
        show(VIEW_ROOT, root_row());
}

void open_page(const QdOptionsPage *page) {
    menu.page = page;
    if (page->field_count == 1)
        open_field(0);
    else
        show(VIEW_PAGE, 0);
}

void open_field(int32_t index) {
    menu.field = index;
    QdOptionsValue value = get_value(menu.page, index);
    if (const QdOptionsSlider *s = field_slider()) {
        open_slider(s, value);
        show(VIEW_FIELD, 1); // "Save"
    } else {
        show(VIEW_FIELD, current_field()->option_count ? value.choice : 0);
    }
}

extern "C" int32_t opt_open(void) {
    menu.error = nullptr;
    menu.restart_notice = 0;
    menu.root_screen = 0;
    settle_slider_mouse();
    show(VIEW_ROOT, 0);
    return game::INPUT_OPENED_MODAL;
}

} // namespace tarvel
