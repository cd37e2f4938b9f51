// The functions of the settings menu (and of the options page entry) that the
// register-level entry points call; the menu's state is in state.h.
#pragma once
#include <stdint.h>
#include "qd_options.h"
#include "registry/registry.h"

enum MenuView : int32_t { VIEW_ROOT = 0, VIEW_SECTIONS = 1, VIEW_PAGE = 2, VIEW_FIELD = 3 };

extern "C" {
int32_t opt_open(void);                                 // options item: opens the root view, returns 2
int32_t opt_action(int32_t event, uint8_t *keep_open);      // list modal callback
int32_t opt_text_action(int32_t event, uint8_t *keep_open); // text-entry modal callback
void opt_draw(void);                                    // one frame of the panel
int32_t opt_slider_key(int32_t key);                    // nonzero: key consumed
int32_t opt_slider_mouse(int32_t result);               // replaces mouse_nav's result
void opt_append(uint32_t last, uint32_t page);          // options page entry
}
