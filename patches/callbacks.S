// The callbacks the module hands to the game's modal openers: the menu's list
// modal (whose address also marks the menu as the open modal) and the
// text-entry modal.
#include "patches/asm.h"

    .intel_syntax noprefix
    .text

// Modal callbacks: EAX = event, EDX = address of the keep-open byte.
    .balign 16
FUNCTION(modal_action)
    pushad
    FPU_ENTER
    push edx                        // keep_open
    push eax                        // event
    call SYM(opt_action)
    add esp, 8
    FPU_LEAVE
    mov [esp+SAVED_EAX], eax
    popad
    ret

    .balign 16
FUNCTION(text_action)
    pushad
    FPU_ENTER
    push edx                        // keep_open
    push eax                        // event
    call SYM(opt_text_action)
    add esp, 8
    FPU_LEAVE
    mov [esp+SAVED_EAX], eax
    popad
    ret

    NOEXECSTACK
