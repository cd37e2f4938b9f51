// The game code addresses the module transfers to.  Every call or jump into
// the game goes through one of these words (the hooks and wrappers name
// theirs; menu code hands game_call the word of the routine it wants), so
// the module's code holds no game routine's address but this read-only table.
// The words are GAME_ROUTINES' (bridge/game.h), in its order.
#include "bridge/asm.h"

// clang-format off
#define SLOT_RESUME(name, address) .globl qd_slot_##name; qd_slot_##name: .long address;
#define SLOT_NAMED(name, address) SLOT_RESUME(name, address)
#define SLOT_CALLED(name, address) .long address;
#define SLOT(NAME, name, address, stack_args, use) SLOT_##use(name, address)
// clang-format on

    .intel_syntax noprefix
    RODATA
    .balign 4
    .globl SYM(qd_game_slots)
SYM(qd_game_slots):
    GAME_ROUTINES(SLOT)

    NOEXECSTACK
