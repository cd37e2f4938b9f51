// A frame of the menu as the game was asked to draw it, and its picture: the
// draw calls as records (the transcript prints the same records), an SVG of
// the game's screen, and the width checks of the texts.  Nothing here runs the
// game or the module, so anything that has the records can draw them.
#pragma once
#include <stdint.h>
#include <string>
#include <vector>
#include "bridge/game.h"

namespace picture {

// The screen the module lays its panel out for.
using game::SCREEN_HEIGHT;
using game::SCREEN_WIDTH;

// One call of the game's drawing routines.
struct Draw {
    enum Kind { BORDER, RECT, TEXT } kind;
    // BORDER: the modal frame's rectangle (from modal_rect); RECT: as passed.
    double x, y, width, height;
    // RECT: the game's four colours, ARGB; TEXT: colour[0].
    uint32_t colour[4];
    int32_t alignment; // TEXT: game::ALIGN_*
    std::string text;  // TEXT: the bytes as passed
};

struct Frame {
    std::vector<Draw> draws; // in the order drawn: later ones cover earlier
    int32_t fade = 255;      // the game's fade_alpha, which also fades its frame
    bool game_modal = false; // the game drew a modal of its own
};

// How the unknown parts of the game are stood in for.
struct Style {
    double font_size = 14; // pixels per em of the stand-in font
};

// The stand-in font's metric: its advance widths, summed without kerning.
double text_width(const std::string &text, double font_size);
// The stand-in font's ascent: the baseline lies this far below a text's y.
double ascent(double font_size);

// The frame as an <svg> element of SCREEN_WIDTH x SCREEN_HEIGHT.  Ids inside
// it begin with id_prefix, so that several can share one page; title becomes
// the picture's <title>.
std::string svg(const Frame &frame, const Style &style, const std::string &id_prefix, const std::string &title);

// Texts that do not fit, with the stand-in font's metric: each message names
// the page (the frame's heading) and the field (the label of the text's line,
// unless the text is that label) and says which text runs past the panel's
// left or right edge or into which other text of its line.
std::vector<std::string> width_problems(const Frame &frame, const Style &style);

// The character a byte stands for in code page 1252: U+FFFD for the five
// bytes it leaves unassigned.
uint32_t cp1252_char(unsigned char byte);

// The text's bytes as the game's code page 1252, for XML: escaped, UTF-8, and
// what XML cannot hold (control bytes, unassigned bytes) as U+FFFD.
std::string xml_text(const std::string &bytes);

} // namespace picture
