// What the register-level entry points of bridge/ call in the settings
// menu.  The menu defines these; the .S files reach them with the game's
// x87 state put aside and every register saved.
#pragma once
#include <stdint.h>

extern "C" {
int32_t opt_open(void); // options item: opens the root view, returns game::INPUT_OPENED_MODAL
int32_t opt_action(int32_t event, uint8_t *keep_open);      // list modal callback
int32_t opt_text_action(int32_t event, uint8_t *keep_open); // text-entry modal callback
void opt_draw(void);                                        // one frame of the panel
int32_t opt_slider_key(int32_t key);                        // nonzero: key consumed
int32_t opt_slider_mouse(int32_t result);                   // replaces mouse_nav's result
}
