// The drawing primitives of the panel: every colour passes through tint, so
// the whole panel fades with the game's modal.
#pragma once
#include <stdint.h>
#include "bridge/game.h"
#include "menu/layout.h"
#include "menu/palette.h"
#include "qd_options.h"

namespace tarvel {

// Alignments of text(): the game's draw_text's.
using game::ALIGN_CENTRE;
using game::ALIGN_LEFT;
using game::ALIGN_RIGHT;

// The colour with its alpha scaled by the game's fade_alpha.
uint32_t tint(uint32_t colour);
// A filled rectangle: colour_a shades the game's first two corners, colour_b the last two.
void fill(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour_a, uint32_t colour_b);
void text(const char *string, int32_t x, int32_t y, int32_t alignment, uint32_t colour);
// A field's value as the provider reported it, right-aligned at the panel's edge.
void value_text(const QdOptionsField *field, const QdOptionsValue &value, int32_t y);

} // namespace tarvel
