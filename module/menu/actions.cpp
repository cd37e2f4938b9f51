// The player's confirmations and cancellations in the menu's list modal and
// in the text-entry modal, and the saving of values through the providers.
#include <string.h>
#include "menu/slider.h"
#include "menu/state.h"
#include "bridge/calls.h"
#include "bridge/game.h"

namespace tarvel {

static const char *const text_buttons[2] = {"Save", "Cancel"};

int32_t save(int32_t choice, const char *text) {
    int32_t status = set_value(menu.page, menu.field, choice, text);
    menu.restart_notice = status == QD_SET_SAVED_RESTART;
    if (status == QD_SET_SAVED || status == QD_SET_SAVED_RESTART)
        menu.error = nullptr;
    else if (status == QD_SET_INVALID)
        menu.error = "Invalid value. Check the allowed range.";
    else
        menu.error = "Could not save settings.";
    return status;
}

static void clear_outcome() {
    menu.error = nullptr;
    menu.restart_notice = 0;
}

static void root_action(int32_t s) {
    if (s == menu.prev) {
        menu.root_screen--;
        show(VIEW_ROOT, 0);
    } else if (s == menu.next) {
        menu.root_screen++;
        show(VIEW_ROOT, 0);
    } else {
        // The registration the row showed, wherever its slot is now.
        menu.entry = menu.root_rows[s];
        if (has_sections())
            show(VIEW_SECTIONS, 0);
        else
            open_page(menu.entry.group ? &menu.entry.group->pages[0] : menu.entry.page);
    }
}

static void page_action(int32_t s) {
    if (s == menu.prev)
        show(VIEW_PAGE, menu.field_first - PAGE_SCREEN);
    else if (s == menu.next)
        show(VIEW_PAGE, menu.field_first + PAGE_SCREEN);
    else
        open_field(menu.field_first + s);
}

static void field_action(int32_t s) {
    if (const QdOptionsSlider *editor = active_slider()) {
        slider_action(editor, s);
    } else if (current_field()->option_count) {
        save(s, nullptr); // the list stays open on the same label
    } else if (s == 1) {  // "Use fallback"
        save(0, nullptr);
    } else if (s == 0) { // "Edit value"
        QdOptionsValue value = get_value(menu.page, menu.field);
        memcpy(menu.edit_buffer, value.text, sizeof menu.edit_buffer);
        game_show_text(&menu.heading, text_buttons, menu.edit_buffer, sizeof menu.edit_buffer - 1);
    }
}

extern "C" int32_t opt_action(int32_t event, uint8_t *keep_open) {
    int32_t s = game::modal_selection();
    if (event == game::MODAL_CANCELLED || (event == game::MODAL_CHOSEN && s == menu.label_count - 1)) {
        if (menu.view == VIEW_ROOT)
            return 0; // the game closes its modal: the menu ends
        *keep_open = 0;
        clear_outcome();
        show_parent();
        return 0;
    }
    *keep_open = 0;
    if (event != game::MODAL_CHOSEN || uint32_t(s) >= uint32_t(menu.label_count))
        return 0;
    clear_outcome();
    switch (menu.view) {
    case VIEW_ROOT: root_action(s); break;
    case VIEW_SECTIONS: open_page(&menu.entry.group->pages[s]); break;
    case VIEW_PAGE: page_action(s); break;
    default: field_action(s); break;
    }
    return 0;
}

extern "C" int32_t opt_text_action(int32_t event, uint8_t *keep_open) {
    *keep_open = 0;
    int32_t s = game::modal_selection();
    if (event == game::MODAL_CANCELLED || (event == game::MODAL_CHOSEN && s == 1)) { // "Cancel"
        game::text_entry_flag() = 0;
        show(VIEW_FIELD, 0);
    } else if (event == game::MODAL_CHOSEN && s == 0) { // "Save"
        const char *text = reinterpret_cast<const char *>(game_call(&qd_game_slots.text_entry_value, 0, 0));
        save(0, text);
        game::text_entry_flag() = 0;
        if (menu.error)
            show(VIEW_FIELD, 0); // the editor shows the message
        else
            show_parent();
    }
    return 0;
}

} // namespace tarvel
