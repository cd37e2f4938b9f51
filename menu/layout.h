// The panel's geometry in the game's menu coordinates, shared by the views
// (which hand the rows' rectangles to the game), the slider editor (which
// maps the pointer onto the track) and the drawing.
#pragma once
#include <stdint.h>

enum : int32_t {
    PANEL_X = 78, // the panel spans x 78..570
    PANEL_WIDTH = 492,
    ROW_TOP = 79,   // first body row, from the panel's top
    ROW_PITCH = 23, // from one row to the next
    ROW_HEIGHT = 22,
    TRACK_LEFT = 102, // the slider's track: the minimum at its left end,
    TRACK_RIGHT = 546, // the last band's maximum at its right end
    TRACK_WIDTH = TRACK_RIGHT - TRACK_LEFT,
    TRACK_CENTRE = 93, // the track's centre line, from the panel's top
};
