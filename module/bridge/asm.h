// clang-format off
// Helpers for the module's .S files, which assemble both as PE (mingw) and
// as ELF (the Linux tests).  Intel syntax throughout; assembler, so not for
// clang-format.
#pragma once
#include "bridge/game.h"

#if defined(_WIN32)
#define SYM(name) _##name /* i686 PE: C symbols carry a leading underscore */
#define RODATA .section .rdata, "dr"
#define FUNCTION(name) .globl SYM(name); .def SYM(name); .scl 2; .type 32; .endef; SYM(name):
#define NOEXECSTACK
#define RTL_UNWIND dword ptr [__imp__RtlUnwind@16] /* KERNEL32's, through the import table */
#else
#define SYM(name) name
#define RODATA .section .rodata
#define FUNCTION(name) .globl SYM(name); .type SYM(name), @function; SYM(name):
#define NOEXECSTACK .section .note.GNU-stack, "", @progbits
#define RTL_UNWIND RtlUnwind /* the harness's stand-in */
#endif

// The menu is the open modal exactly when the game's modal callback is ours.
#define MENU_IS_OPEN cmp dword ptr ds:[GAME_MODAL_CALLBACK], OFFSET SYM(modal_action)

// Slot of the saved EAX in a PUSHAD frame: the result handed back to the game.
#define SAVED_EAX 28

// x87 control words: every exception masked, round to nearest, and the
// precision of the significand (24, 53 or 64 bits).
#define X87_SINGLE 0x007f
#define X87_DOUBLE 0x027f
#define X87_EXTENDED 0x037f

// Menu code computes, formats and parses doubles, and the game's thread may
// run the x87 unit at reduced precision (Direct3D lowers it to single
// precision unless told not to).  Around each call of menu code the game's
// x87 environment waits on the stack (28 bytes) while the control word says
// double precision, round to nearest, every exception masked; afterwards the
// game gets its environment back whole, sticky exception flags included.
// FPU_LEAVE changes the flags.
#define FPU_ENTER sub esp, 28; fnstenv [esp]; push X87_DOUBLE; fldcw word ptr [esp]; add esp, 4
#define FPU_LEAVE fldenv [esp]; add esp, 28
