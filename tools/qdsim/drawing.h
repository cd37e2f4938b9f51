// Declarations of drawing.cpp: the frames as pictures.
#pragma once
#include <stdint.h>
#include <string>
#include "picture.h"

namespace qdsim {

// The stand-in font's size, for the pictures and the width warnings.
void set_font_size(double pixels);
// --svg DIR: each frame as DIR/frame-NNNN.svg.  False (with the message on
// stderr) when DIR cannot be made.
bool write_svgs_to(const std::string &dir);
// --html FILE: the storyboard, written by finish_storyboard.  False (with the
// message on stderr) when FILE cannot be written.
bool write_storyboard_to(const std::string &file);
// Every transcript line, for the storyboard: a script line as read, and an
// event line as printed.
void story_line(const std::string &line);
void story_event(const std::string &line);
// A frame of the game's drawing: its draw calls between the two.  end_frame
// prints the width warnings and makes the pictures.
void begin_frame(int32_t fade);
void frame_draw(const picture::Draw &draw);
void frame_game_modal();
void end_frame();
// The picture of the last frame drawn, when one was drawn since the last
// call (--interactive).
bool take_frame_svg(std::string &svg);
// `picture FILE`: the frame drawn last, written to FILE as --svg writes one.
void write_picture(const std::string &file);
// Writes the storyboard, with `ending` when the script stopped early; false
// (with the message on stderr) when the file cannot be written.
bool finish_storyboard(const std::string &ending);

} // namespace qdsim
