// The panel's primitives over the game's rectangle and text routines.
#include "menu/draw.h"
#include "menu/join.h"
#include "bridge/calls.h"
#include "bridge/game.h"

namespace tarvel {

uint32_t tint(uint32_t colour) {
    uint32_t alpha = (colour >> 24) * (uint32_t)game::fade_alpha() / 255;
    return alpha << 24 | (colour & 0xffffff);
}

void fill(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour_a, uint32_t colour_b) {
    game_rect(x, y, width, height, tint(colour_a), tint(colour_b));
}

void text(const char *string, int32_t x, int32_t y, int32_t alignment, uint32_t colour) {
    game_text(string, x, y, alignment, tint(colour));
}

void value_text(const QdOptionsField *field, const QdOptionsValue &value, int32_t y) {
    const char *shown;
    if (field->option_count != 0)
        // Unsigned, so a negative choice falls outside the options too.
        shown = (uint32_t)value.choice < field->option_count ? field->options[value.choice] : "-";
    else
        shown = value.text[0] ? value.text : "-";
    // A value with its note is cut to the 96-byte line, whatever the provider's lengths.
    char line[96];
    if (value.note)
        shown = join(line, sizeof line, shown, " (", value.note, ")");
    text(shown, VALUE_X, y, ALIGN_RIGHT, TEXT_DIM);
}

} // namespace tarvel
