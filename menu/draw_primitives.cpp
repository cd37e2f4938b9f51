// The panel's primitives over the game's rectangle and text routines.
#include "menu/draw.h"
#include "patches/calls.h"
#include "patches/game.h"

uint32_t tint(uint32_t colour) {
    uint32_t alpha = (colour >> 24) * (uint32_t)game::fade_alpha() / 255;
    return alpha << 24 | (colour & 0xffffff);
}

void fill(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour_a, uint32_t colour_b) {
    opt_rect(x, y, width, height, tint(colour_a), tint(colour_b));
}

void text(const char *string, int32_t x, int32_t y, int32_t alignment, uint32_t colour) {
    opt_text(string, x, y, alignment, tint(colour));
}

// The C library's formatter costs more than a whole frame's drawing, so
// texts are put together by hand and it is left to the numbers.
void join(char *out, uint32_t size, const char *a, const char *b, const char *c, const char *d) {
    const char *parts[] = {a, b, c, d};
    uint32_t n = 0;
    for (const char *p : parts)
        for (; *p && n + 1 < size; p++)
            out[n++] = *p;
    out[n] = 0;
}

void value_text(const QdOptionsField *field, const QdOptionsValue &value, int32_t y) {
    const char *shown;
    if (field->option_count != 0)
        // Unsigned, so a negative choice falls outside the options too.
        shown = (uint32_t)value.choice < field->option_count ? field->options[value.choice] : "-";
    else
        shown = value.text[0] ? value.text : "-";
    char line[96];
    if (value.note) {
        join(line, sizeof line, shown, " (", value.note, ")");
        shown = line;
    }
    text(shown, VALUE_X, y, 1, TEXT_DIM);
}
