// The three hooks on the game's modal drawing, menu mouse handling and modal
// key handling.
// While the menu is not the open modal (the text-entry modal included) a hook
// costs the game one compare and the jump on, and touches nothing else.
#include "bridge/asm.h"

    .intel_syntax noprefix
    .text

// Call hook in place of `call modal_draw`.
    .balign 16
FUNCTION(opt_modal_draw)
    MENU_IS_OPEN
    jne 1f
    pushad
    FPU_ENTER
    call SYM(opt_draw)
    FPU_LEAVE
    popad
    xor eax, eax                    // EAX = 0, as the game's drawer returns
    ret
1:  jmp dword ptr [qd_slot_modal_draw]   // stack and registers as the game set them

// Call hook in place of `call mouse_nav`: the game's routine runs first, then
// the slider may take the event and answer 0 instead of its key code.
    .balign 16
FUNCTION(opt_menu_mouse)
    MENU_IS_OPEN
    jne 1f
    call dword ptr [qd_slot_mouse_nav]   // registers as the game set them; EAX = code
    pushad                          // registers as mouse_nav left them
    FPU_ENTER
    push eax                        // code
    call SYM(opt_slider_mouse)
    add esp, 4
    FPU_LEAVE
    mov [esp+SAVED_EAX], eax        // EAX = the slider's answer
    popad
    ret
1:  jmp dword ptr [qd_slot_mouse_nav]

// Jump hook over the first four instructions of the modal key handler,
// reached with the key code in AX.
    .balign 16
FUNCTION(opt_modal_key)
    MENU_IS_OPEN
    jne 2f
    pushad
    FPU_ENTER
    movzx eax, ax                   // key, zero-extended
    push eax
    call SYM(opt_slider_key)
    add esp, 4
    FPU_LEAVE
    test eax, eax                   // nonzero: the slider took the key
    popad                           // leaves the flags of the test
    jz 2f
    xor eax, eax                    // EAX = 0 to the handler's caller
    ret
2:  GAME_KEY_REPLAY                 // the four replaced instructions, with every
                                    // register (AX the key) as the game called the
                                    // handler; EBP = the handler's frame
    jmp dword ptr [qd_slot_modal_key_resume]

    NOEXECSTACK
