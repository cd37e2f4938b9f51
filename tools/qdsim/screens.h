// Declarations of screens.cpp: qdsim's model of the game's screens around the menu.
#pragma once
#include <stdint.h>
#include <string>
#include <vector>

namespace qdsim {

void start_game();
void build_options_page();
void key(int32_t code);
// The keys a script names, in the order its usage lists them.
struct KeyName {
    const char *name;
    int32_t code;
};
extern const KeyName KEY_NAMES[6];
void select(int32_t item);
// Selects the row of the open list with exactly this label and presses
// Enter; a script error, listing the rows, when none has it.
void choose(const std::string &label);
void type_text(const std::string &text);
void mouse_move(int32_t x, int32_t y);
void mouse_button(bool down);
void frames(int count);
void print_state();
// Whether the game has a modal open (the menu, or its text box).
bool modal_is_open();
// What a player sees of the game: the modal open ("none", "list" or "text"),
// the text box's heading, buffer and limit, the options page's appended item.
struct GameView {
    const char *modal;
    bool text_box;
    std::string heading, buffer;
    int32_t limit;
    bool entry;
    std::string entry_label;
    // The open list's rows, as the game's item_rects hold them: x, y, width, height.
    std::vector<std::vector<int32_t>> rows;
    int32_t mouse_x, mouse_y; // the game's pointer
};
GameView game_view();
void set_fade(int32_t alpha);
// The x87 control word every later pass of the game runs with.
void set_fpu(uint16_t control);

} // namespace qdsim
