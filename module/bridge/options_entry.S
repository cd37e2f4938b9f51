// Entry points of the options page entry: the jump hook inside the game's
// options-page build and the input handler of the injected item.
#include "bridge/asm.h"

    .intel_syntax noprefix
    .text

// Jump hook over `mov eax, [menu_item_last]` in the page build; EBP is the
// build's frame, its local GAME_BUILD_PAGE_LOCAL below EBP the page number.  The site is in the
// middle of a game routine, so the flags are kept too.
    .balign 16
FUNCTION(opt_options_append)
    pushfd
    pushad
    push dword ptr [ebp-GAME_BUILD_PAGE_LOCAL]  // page
    push dword ptr ds:[GAME_MENU_ITEM_LAST]     // last
    call SYM(opt_append)
    add esp, 8
    popad
    popfd
    GAME_ENTRY_REPLAY                           // the replaced instruction, after the append:
                                                // EAX = last item, the new one included
    jmp dword ptr [qd_slot_append_resume]       // every other register and the flags as at the site

// Input handler of the injected item: BX = key code.  Enter opens the menu
// and answers what opt_open answers; any other key answers 0.
    .balign 16
FUNCTION(opt_options_input)
    cmp bx, GAME_KEY_ENTER
    jne 1f
    pushad
    FPU_ENTER
    call SYM(opt_open)
    FPU_LEAVE
    mov [esp+SAVED_EAX], eax        // EAX = opt_open's answer
    popad
    ret
1:  xor eax, eax                    // EAX = 0; nothing else touched
    ret

    NOEXECSTACK
