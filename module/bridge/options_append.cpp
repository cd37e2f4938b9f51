// The module's entry on the game's options page: a copy of the page's "hud"
// item, relabelled "tarvel" and given the module's input handler.
#include <string.h>

#include "bridge/options_append.h"
#include "bridge/calls.h"
#include "bridge/game.h"
#include "registry/ascii_compare.h"

namespace tarvel {

namespace {

const char ITEM_KEY[] = "QD_PATCH_OPTIONS";
const char ITEM_LABEL[] = "tarvel";

template <typename T> T &field(uint8_t *record, uint32_t offset) { return *reinterpret_cast<T *>(record + offset); }

bool is_hud_item(uint8_t *item, uint32_t page) {
    const char *id = field<const char *>(item, game::ITEM_ID);
    return field<uint32_t>(item, game::ITEM_TYPE) == game::HUD_ITEM_TYPE &&
           field<uint16_t>(item, game::ITEM_OWNER_PAGE) == page && id && ascii_compare(id, game::HUD_ITEM_ID) == 0;
}

} // namespace

extern "C" void opt_append(uint32_t last, uint32_t page) {
    // The copy goes to slot last + 1, which must stay within the game's table.
    if (last > game::LAST_ITEM_LIMIT || page >= game::options_page_count())
        return;
    uint8_t *record = game::options_page(page);
    const char *name = field<const char *>(record, game::PAGE_NAME);
    if (!name || ascii_compare(name, game::OPTIONS_PAGE_NAME) != 0)
        return;

    for (uint32_t i = field<uint16_t>(record, game::PAGE_FIRST_ITEM); i <= last; i++) {
        uint8_t *source = game::menu_item(i);
        if (!is_hud_item(source, page))
            continue;

        uint8_t *item = game::menu_item(last + 1);
        memcpy(item, source, game::ITEM_SIZE);
        field<const char *>(item, game::ITEM_KEY) = ITEM_KEY;
        field<uint32_t>(item, game::ITEM_CLEARED) = 0;
        field<uint16_t>(item, game::ITEM_SHIFT_A) += 4;
        field<uint16_t>(item, game::ITEM_SHIFT_B) += 35;
        field<void (*)()>(item, game::ITEM_INPUT_HANDLER) = opt_options_input;
        field<const char *>(item, game::ITEM_LABEL) = ITEM_LABEL;
        field<const char *>(item, game::ITEM_ID) = nullptr;
        field<uint16_t>(item, game::ITEM_BUMPED) += 1;
        game::menu_item_last() = last + 1;
        return;
    }
}

} // namespace tarvel
