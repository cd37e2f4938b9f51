// One frame of the settings panel, drawn over the layout that show() fixed.
// The menu state, the game's rectangles and every provider value are read
// fresh, so the panel always shows what the providers hold now; texts made
// from what stays put while a view is open (its title, the slider editor's
// numbers) were made when they changed, and a frame only draws them.
#include "menu/draw.h"
#include "menu/layout.h"
#include "menu/slider.h"
#include "menu/state.h"
#include "bridge/calls.h"
#include "bridge/game.h"

namespace tarvel {

namespace {

// Asks the game what lies under the pointer, cues the game's sound when that
// changes, and makes it the modal's selection.  Returns the hovered item or -1.
int32_t hover() {
    int32_t hovered = (int32_t)game_call(&qd_game_slots.modal_hit_test, 0, 0);
    if (hovered < 0 || (uint32_t)hovered >= (uint32_t)menu.label_count)
        hovered = -1;
    else if (hovered != game::modal_selection())
        game_call(&qd_game_slots.hover_cue, GAME_HOVER_CUE_SOUND, GAME_HOVER_CUE_VOLUME);
    game::modal_selection() = hovered;
    return hovered;
}

void heading(int32_t top) {
    const char *subtitle;
    const char *section;
    const OptionsEntry &entry = menu.entry;
    switch (menu.view) {
    case VIEW_ROOT:
        subtitle = "Patch settings";
        section = "Installed patches";
        break;
    case VIEW_SECTIONS:
        subtitle = entry.description;
        section = "Sections";
        break;
    default:
        if (menu.view == VIEW_PAGE) {
            subtitle = menu.page->description;
            section = "Settings";
        } else {
            subtitle = current_field()->description;
            section = current_field()->name;
        }
        break;
    }
    fill(PANEL_X, top + BACKGROUND_Y, PANEL_WIDTH, menu.bottom - BACKGROUND_BOTTOM - (top + BACKGROUND_Y), BACKGROUND_A,
         BACKGROUND_B);
    text(menu.title, TEXT_X, top + TITLE_Y, ALIGN_LEFT, TEXT_BRIGHT);
    text(subtitle, TEXT_X, top + SUBTITLE_Y, ALIGN_LEFT, TEXT_DIM);
    fill(PANEL_X, top + BAR_Y, PANEL_WIDTH, BAR_HEIGHT, BAR_A, BAR_B);
    text(section, TEXT_X, top + BAR_TEXT_Y, ALIGN_LEFT, TEXT_BRIGHT);
}

// The value column of a row that stands for a whole page: the value of its
// only field, or else its description.
void page_column(const QdOptionsPage *page, const char *description, int32_t y) {
    if (page && page->field_count == 1)
        value_text(&page->fields[0], get_value(page, 0), y);
    else
        text(description, VALUE_X, y, ALIGN_RIGHT, TEXT_DIM);
}

void value_column(int32_t j, int32_t y) {
    switch (menu.view) {
    case VIEW_ROOT: {
        // The registration listed in this row, even if one accepted since has
        // moved the table's slots.
        const OptionsEntry &e = menu.root_rows[j];
        page_column(e.page, e.description, y);
        break;
    }
    case VIEW_SECTIONS: {
        const QdOptionsPage *p = &menu.entry.group->pages[j];
        page_column(p, p->description, y);
        break;
    }
    case VIEW_PAGE: {
        int32_t f = menu.field_first + j;
        value_text(&menu.page->fields[f], get_value(menu.page, f), y);
        break;
    }
    default: break;
    }
}

// choice: the row marked as the field's current value, or -1.
void body_rows(int32_t top, int32_t hovered, int32_t choice) {
    for (int32_t j = 0; j < menu.body_count; j++) {
        bool lit = j == hovered || j == choice;
        uint32_t colour = lit ? ROW_LIT : j % 2 == 0 ? ROW_EVEN : ROW_ODD;
        int32_t y = top + ROW_TOP + ROW_PITCH * j;
        fill(PANEL_X, y, PANEL_WIDTH, ROW_HEIGHT, colour, colour);
        text(menu.labels[j], TEXT_X, y + ROW_TEXT_DY, ALIGN_LEFT, lit ? TEXT_GOLD : TEXT_BRIGHT);
        value_column(j, y + ROW_TEXT_DY);
    }
}

void message_line(int32_t y) {
    if (menu.error) {
        text(menu.error, TEXT_X, y, ALIGN_LEFT, TEXT_ERROR);
    } else if (menu.restart_notice) {
        fill(PANEL_X, y + NOTICE_DY, PANEL_WIDTH, NOTICE_HEIGHT, NOTICE_A, NOTICE_B);
        text("Settings saved. Restart the game to apply.", TEXT_X, y, ALIGN_LEFT, TEXT_GOLD);
    }
}

// The footer buttons, placed by the rectangles show() gave the game.
void footer(int32_t hovered) {
    const game::ItemRect *rects = game::item_rects();
    for (int32_t j = menu.body_count; j < menu.label_count; j++) {
        const game::ItemRect &r = rects[j];
        int32_t x = r.x - HIT_INSET_LEFT;
        int32_t width = r.width + HIT_INSET_LEFT + HIT_INSET_RIGHT;
        fill(x, r.y, width, r.height, j == hovered ? BUTTON_LIT_A : BUTTON_A, BUTTON_B);
        text(menu.labels[j], x + width / 2, r.y + BUTTON_TEXT_DY, ALIGN_CENTRE, j == hovered ? TEXT_GOLD : TEXT_BRIGHT);
    }
}

} // namespace

extern "C" void opt_draw(void) {
    const QdOptionsSlider *s = active_slider();
    int32_t top = menu.top;
    game::modal_pressed() = -1;
    int32_t hovered = hover();
    game_call(&qd_game_slots.draw_modal_frame, game::MODAL_RECT, 0);
    heading(top);

    // The field view reads its field once a frame: the current choice is
    // marked in the list, and a text's value stands at the end of the bar.
    QdOptionsValue value = {};
    int32_t choice = -1;
    if (menu.view != VIEW_ROOT && menu.view != VIEW_SECTIONS && menu.view != VIEW_PAGE) {
        value = get_value(menu.page, menu.field);
        const QdOptionsField *f = current_field();
        if (f->option_count != 0)
            choice = value.choice;
        else if (!s)
            value_text(f, value, top + BAR_TEXT_Y);
    }

    if (menu.body_count == 0)
        text("No compatible settings providers are installed.", TEXT_X, top + ROW_TOP + ROW_TEXT_DY, ALIGN_LEFT,
             TEXT_DIM);
    else if (s)
        draw_slider(s, value, top);
    else
        body_rows(top, hovered, choice);

    if (menu.error || menu.restart_notice)
        message_line(top + (s ? SLIDER_MESSAGE_Y : ROW_TOP + ROW_PITCH * menu.body_count + MESSAGE_DY));
    footer(hovered);
}

} // namespace tarvel
