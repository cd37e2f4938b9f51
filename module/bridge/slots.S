// The game code addresses the module transfers to.  Every call or jump into
// the game goes through one of these words (the hooks and wrappers name
// theirs; menu code hands game_call the word of the routine it wants), so
// the module's code holds no game routine's address but this read-only table.
// The order is GameSlots' in calls.h.
#include "bridge/asm.h"

    .intel_syntax noprefix
    RODATA
    .balign 4
    .globl SYM(qd_game_slots)
    .globl qd_slot_append_resume, qd_slot_show_modal, qd_slot_show_text, qd_slot_modal_draw
    .globl qd_slot_modal_key_resume, qd_slot_mouse_nav, qd_slot_draw_text, qd_slot_draw_rect
SYM(qd_game_slots):
qd_slot_append_resume:    .long GAME_APPEND_RESUME
qd_slot_show_modal:       .long GAME_SHOW_MODAL
qd_slot_show_text:        .long GAME_SHOW_TEXT
qd_slot_modal_draw:       .long GAME_MODAL_DRAW
qd_slot_modal_key_resume: .long GAME_MODAL_KEY_RESUME
qd_slot_mouse_nav:        .long GAME_MOUSE_NAV
qd_slot_draw_text:        .long GAME_DRAW_TEXT
qd_slot_draw_rect:        .long GAME_DRAW_RECT
                          .long GAME_MODAL_SELECT
                          .long GAME_MODAL_HIT_TEST
                          .long GAME_HOVER_CUE
                          .long GAME_DRAW_MODAL_FRAME
                          .long GAME_TEXT_ENTRY_VALUE

    NOEXECSTACK
