// The menu's views: building the labels and the panel of each level of the
// settings tree, handing them to the game's list modal, and moving down and
// up the tree.
#include "menu/join.h"
#include "menu/layout.h"
#include "menu/slider.h"
#include "menu/state.h"
#include "bridge/calls.h"
#include "bridge/game.h"

MenuState menu;

const QdOptionsField *current() { return &menu.page->fields[menu.field]; }

bool has_sections() { return menu.entry.group && menu.entry.group->page_count > 1; }

const QdOptionsSlider *field_slider() {
    if (!(current()->flags & QD_FIELD_SLIDER))
        return nullptr;
    // Validation lets slider fields occur only in groups, each with a scale.
    const QdOptionsGroup *group = menu.entry.group;
    if (!menu.entry.sliders)
        return group->default_slider;
    QdOptionsPageSliders cells = menu.entry.sliders[menu.page - group->pages];
    if (cells && cells[menu.field])
        return cells[menu.field];
    return group->default_slider;
}

const QdOptionsSlider *active_slider() { return menu.view == VIEW_FIELD ? field_slider() : nullptr; }

// Rows on the root screen `root_page`: up to 7 entries fit one screen; a
// longer list is shown 5 a screen.
static uint32_t root_rows_shown() {
    uint32_t n = entry_count - 5u * uint32_t(menu.root_page);
    return n > 5 && entry_count > 7 ? 5 : n;
}

// Lays out the labels' rectangles over the panel: rows stacked from the top,
// footer buttons sharing one line near the bottom.
static void layout(int32_t body_count, int32_t button_count) {
    game::ItemRect *rect = game::item_rects();
    const int16_t inset = HIT_INSET_LEFT + HIT_INSET_RIGHT;
    for (int32_t i = 0; i < body_count; i++)
        rect[i] = {int16_t(menu.top + ROW_TOP + ROW_PITCH * i), PANEL_X + HIT_INSET_LEFT, PANEL_WIDTH - inset,
                   ROW_HEIGHT};
    uint32_t width = uint32_t(PANEL_WIDTH) / uint32_t(button_count - body_count);
    for (int32_t j = body_count; j < button_count; j++)
        rect[j] = {int16_t(menu.bottom - FOOTER_BOTTOM), int16_t(PANEL_X + HIT_INSET_LEFT + (j - body_count) * width),
                   int16_t(width - BUTTON_GAP - inset), BUTTON_HEIGHT};
}

// The heading's first line: where the view stands in the settings tree.
static void make_title(int32_t view) {
    char *title = menu.title;
    const OptionsEntry &entry = menu.entry;
    if (view == VIEW_ROOT)
        join(title, sizeof menu.title, "tarvel");
    else if (view != VIEW_SECTIONS && has_sections())
        join(title, sizeof menu.title, entry.name, " / ", menu.page->name);
    else
        join(title, sizeof menu.title, "tarvel / ", entry.name);
}

void show(int32_t view, int32_t selected) {
    menu.view = view;
    const QdOptionsSlider *editor = active_slider();
    menu.prev = menu.next = -1;

    const char **label = menu.buttons;
    uint32_t n = 0;
    switch (view) {
    case VIEW_ROOT: {
        menu.rows = "tarvel";
        uint32_t first = 5u * uint32_t(menu.root_page);
        n = root_rows_shown();
        // The screen keeps the registrations it lists: a registration
        // accepted while it is open moves slots, not the rows shown.
        for (uint32_t i = 0; i < n; i++) {
            menu.root_rows[i] = entries[first + i];
            label[i] = entries[first + i].name;
        }
        break;
    }
    case VIEW_SECTIONS:
        menu.rows = menu.entry.name;
        n = menu.entry.group->page_count;
        for (uint32_t i = 0; i < n; i++)
            label[i] = menu.entry.group->pages[i].name;
        break;
    case VIEW_PAGE: {
        const QdOptionsPage *page = menu.page;
        menu.rows = page->name;
        uint32_t first = 0;
        n = page->field_count;
        if (n > 7) {
            // Six fields a screen; the screen is the one holding `selected`.
            first = uint32_t(selected) - uint32_t(selected) % 6;
            n = page->field_count - first < 6 ? page->field_count - first : 6;
            selected = int32_t(uint32_t(selected) - first);
        }
        menu.field_first = int32_t(first);
        for (uint32_t i = 0; i < n; i++)
            label[i] = page->fields[first + i].name;
        break;
    }
    default: {
        const QdOptionsField *field = current();
        menu.rows = field->name;
        if (editor) {
            n = 1;
            label[0] = "Adjust slider";
        } else if (field->option_count) {
            n = field->option_count;
            for (uint32_t i = 0; i < n; i++)
                label[i] = field->options[i];
        } else {
            n = 1;
            label[0] = "Edit value";
            if (field->flags & QD_FIELD_FALLBACK)
                label[n++] = "Use fallback";
        }
        break;
    }
    }

    uint32_t count = n;
    if (editor) {
        label[count++] = "Save";
        if (current()->flags & QD_FIELD_FALLBACK)
            label[count++] = "Use fallback";
    }
    if (view == VIEW_ROOT) {
        if (menu.root_page != 0) {
            menu.prev = int32_t(count);
            label[count++] = "Previous";
        }
        if (5u * uint32_t(menu.root_page) + n < entry_count) {
            menu.next = int32_t(count);
            label[count++] = "Next";
        }
        label[count++] = "Close";
    } else if (view == VIEW_PAGE) {
        if (menu.field_first != 0) {
            menu.prev = int32_t(count);
            label[count++] = "Previous";
        }
        if (uint32_t(menu.field_first) + n < menu.page->field_count) {
            menu.next = int32_t(count);
            label[count++] = "Next";
        }
        label[count++] = "Back";
    } else {
        label[count++] = "Back";
    }
    make_title(view);
    menu.body_count = int32_t(n);
    menu.button_count = int32_t(count);

    if (uint32_t(selected) >= count)
        selected = 0;

    int32_t h = n ? ROW_PITCH * int32_t(n) : ROW_PITCH;
    int32_t half = (CHROME_HEIGHT + (editor ? SLIDER_EXTRA : 0) + h) / 2;
    menu.top = CENTRE_Y - half;
    menu.bottom = CENTRE_Y + half;

    opt_show_modal(&menu.rows, menu.button_count, menu.buttons, selected);

    // The opener has set its own geometry by now; the menu's replaces it.
    float *rect = game::modal_rect();
    rect[0] = float(menu.top);
    rect[1] = float(MODAL_LEFT);
    rect[2] = float(menu.bottom);
    rect[3] = float(MODAL_RIGHT);
    layout(menu.body_count, menu.button_count);

    opt_native(&qd_game_slots.modal_select, uint32_t(selected), 0);
}

// The row of the open registration on the root screen it was opened from.
// A registration accepted meanwhile may have moved it off that screen; then
// the first row is chosen rather than whatever label now stands at its index.
static int32_t root_row() {
    uint32_t k = 0;
    while (k < entry_count && entries[k].id != menu.entry.id)
        k++;
    uint32_t first = 5u * uint32_t(menu.root_page);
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
        show(VIEW_FIELD, current()->option_count ? value.choice : 0);
    }
}

extern "C" int32_t opt_open(void) {
    menu.error = nullptr;
    menu.restart_notice = 0;
    menu.root_page = 0;
    settle_slider_mouse();
    show(VIEW_ROOT, 0);
    return game::INPUT_OPENED_MODAL;
}
