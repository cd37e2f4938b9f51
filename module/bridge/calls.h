// The register-level code of the module: the entry points the game reaches
// and the wrappers through which ordinary code calls the game.  The prefix
// says the role: opt_ for what the game reaches, the entry points its code
// runs (named after the game routine they stand in for: opt_modal_draw,
// opt_menu_mouse, ...) and the C++ handlers they call (named after what they
// do: opt_draw, opt_slider_mouse, ...; bridge/menu_hooks.h); the two modal
// callbacks keep the names the game's modal state shows; game_ for a wrapper
// that calls into the game, opt_guarded_ for one that calls a provider.
#pragma once
#include <stdint.h>
#include "bridge/game.h"
#include "qd_options.h"

extern "C" {

// Entry points (game register convention; see hooks.S, callbacks.S and
// options_entry.S).  Tools read these names from the shipped file.
void opt_modal_draw(void);     // call hook in place of modal_draw
void opt_menu_mouse(void);     // call hook in place of mouse_nav
void opt_modal_key(void);      // jump hook at the modal key handler's entry
void opt_options_append(void); // jump hook inside the options-page build
void opt_options_input(void);  // input handler of the injected options item
void modal_action(void);       // callback of the menu's list modal
void text_action(void);        // callback of the text-entry modal

// Wrappers into the game (cdecl; every register is preserved).
void game_show_modal(const char *const *heading, int32_t count, const char *const *labels, int32_t selected);
void game_show_text(const char *const *heading, const char *const *labels, char *buffer, int32_t limit);
uint32_t game_call(const uint32_t *slot, uint32_t a, uint32_t b); // slot: a word of qd_game_slots
void game_text(const char *text, int32_t x, int32_t y, int32_t align, uint32_t colour);
void game_rect(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour_a, uint32_t colour_b);

// Calls into a provider (guard.S; cdecl, every register preserved): the
// low word is the callee's answer, the high word 0, or the code of the
// exception it let out (the answer is then 0).  Whatever the callee did to the stack, EBX, ESI, EDI,
// EBP, the direction flag, the x87 stack or its control word is undone.
uint64_t opt_guarded_get(QdOptionsGetFn get, int32_t field, QdOptionsValue *value);
uint64_t opt_guarded_set(QdOptionsSetFn set, int32_t field, int32_t choice, const char *text);

// The game code addresses the module jumps to or calls (slots.S): one word
// a routine of GAME_ROUTINES, in its order.  The RESUME and NAMED words are
// named by the entry points and wrappers; menu code hands game_call the word
// of the routine it calls.
#define GAME_SLOT_FIELD(NAME, name, address, stack_args, use) uint32_t name;
struct GameSlots {
    GAME_ROUTINES(GAME_SLOT_FIELD)
};
#undef GAME_SLOT_FIELD
extern const GameSlots qd_game_slots;
}
