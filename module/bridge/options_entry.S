// Entry points of the options page entry: the jump hook inside the game's
// options-page build and the input handler of the injected item.
#include "bridge/asm.h"

    .intel_syntax noprefix
    .text

// Jump hook over `mov eax, [menu_item_last]` in the page build; EBP is the
// build's frame, its local at EBP-0x18 the page number.  The site is in the
// middle of a game routine, so the flags are kept too.
    .balign 16
FUNCTION(opt_options_append)
    pushfd
    pushad
    push dword ptr [ebp-0x18]                   // page
    push dword ptr ds:[GAME_MENU_ITEM_LAST]     // last
    call SYM(opt_append)
    add esp, 8
    popad
    popfd
    mov eax, dword ptr ds:[GAME_MENU_ITEM_LAST] // the replaced instruction, after the append:
                                                // EAX = last item, the new one included
    jmp dword ptr [qd_slot_append_resume]       // every other register and the flags as at the site

// Input handler of the injected item: BX = key code.  Enter opens the menu
// and answers 2; any other key answers 0.
    .balign 16
FUNCTION(opt_options_input)
    cmp bx, 13
    jne 1f
    pushad
    FPU_ENTER
    call SYM(opt_open)
    FPU_LEAVE
    mov [esp+SAVED_EAX], eax        // EAX = 2
    popad
    ret
1:  xor eax, eax                    // EAX = 0; nothing else touched
    ret

    NOEXECSTACK
