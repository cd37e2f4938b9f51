// The drawing primitives of the panel: every colour passes through tint, so
// the whole panel fades with the game's modal.
#pragma once
#include <stdint.h>
#include "menu/layout.h"
#include "menu/palette.h"
#include "qd_options.h"

namespace tarvel {

// Alignments of text(), as the game's draw_text takes them.
enum : int32_t { ALIGN_LEFT = 0, ALIGN_RIGHT = 1, ALIGN_CENTRE = 2 };

// The colour with its alpha scaled by the game's fade_alpha.
uint32_t tint(uint32_t colour);
// A filled rectangle: colour_a shades the game's first two corners, colour_b the last two.
void fill(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour_a, uint32_t colour_b);
// alignment: 0 starts at x, 1 ends at x, 2 is centred on x.
void text(const char *string, int32_t x, int32_t y, int32_t alignment, uint32_t colour);
// A field's value as the provider reported it, right-aligned at the panel's edge.
void value_text(const QdOptionsField *field, const QdOptionsValue &value, int32_t y);

} // namespace tarvel
