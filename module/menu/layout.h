// The panel's geometry in the game's menu coordinates, shared by the views
// (which hand the rows' rectangles to the game) and the drawing; the slider
// editor's own block is laid out in slider.h.  Offsets named *_Y count
// from the panel's top, *_DY from the item they belong to.
#pragma once
#include <stdint.h>
#include "bridge/game.h"

namespace tarvel {

enum : int32_t {
    // The game's modal frame: the panel is centred on CENTRE_Y, and is
    // CHROME_HEIGHT taller than its rows (one row's height when it has none).
    MODAL_LEFT = 60,
    MODAL_RIGHT = 580,
    CENTRE_Y = game::SCREEN_HEIGHT / 2,
    CHROME_HEIGHT = 148,

    PANEL_X = 78, // the panel spans x 78..570
    PANEL_WIDTH = 492,
    TEXT_X = 86,   // left-aligned texts start here
    VALUE_X = 562, // right-aligned texts end here
    // The rectangles the game hit-tests stand this far inside what is drawn.
    HIT_INSET_LEFT = 14,
    HIT_INSET_RIGHT = 10,

    // The background, from BACKGROUND_Y down to BACKGROUND_BOTTOM above the panel's bottom.
    BACKGROUND_Y = 17,
    BACKGROUND_BOTTOM = 43,
    TITLE_Y = 22,
    SUBTITLE_Y = 39,
    // The bar naming the section, with the field's value at its right end.
    BAR_Y = 59,
    BAR_HEIGHT = 19,
    BAR_TEXT_Y = 61,

    ROW_TOP = 79,   // first body row
    ROW_PITCH = 23, // from one row to the next
    ROW_HEIGHT = 22,
    ROW_TEXT_DY = 3,
    MESSAGE_DY = 2, // the message line, below the last row's pitch
    NOTICE_DY = -2, // the notice's band, around its text
    NOTICE_HEIGHT = 21,

    // The footer buttons share one line, FOOTER_BOTTOM above the panel's
    // bottom, with BUTTON_GAP between them.
    FOOTER_BOTTOM = 35,
    BUTTON_HEIGHT = 25,
    BUTTON_GAP = 4,
    BUTTON_TEXT_DY = 4,
};

} // namespace tarvel
