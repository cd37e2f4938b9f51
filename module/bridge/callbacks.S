// The callbacks the module hands to the game's modal openers: the menu's list
// modal (whose address also marks the menu as the open modal) and the
// text-entry modal.
#include "bridge/asm.h"

    .intel_syntax noprefix
    .text

// The game calls a modal's callback with EAX = event (game::MODAL_CHOSEN or
// game::MODAL_CANCELLED)
// and EDX = address of the keep-open byte; it reads the answer in EAX and
// expects every other register back.
#define MODAL_CALLBACK(name, handler) \
    .balign 16; \
FUNCTION(name) \
    pushad; \
    FPU_ENTER; \
    push edx;                       /* keep_open */ \
    push eax;                       /* event */ \
    call SYM(handler); \
    add esp, 8; \
    FPU_LEAVE; \
    mov [esp+SAVED_EAX], eax;       /* EAX = the handler's result, for the game */ \
    popad; \
    ret

MODAL_CALLBACK(modal_action, opt_action)
MODAL_CALLBACK(text_action, opt_text_action)

    NOEXECSTACK
