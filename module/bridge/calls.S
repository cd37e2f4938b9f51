// Wrappers through which the module's ordinary (cdecl) code calls the game.
// Game routines take EAX, EDX, EBX, ECX, then stack arguments (first lowest),
// pop their own stack arguments and may change any register, so each wrapper
// brackets the call with PUSHAD/POPAD.  After PUSHAD the caller's return
// address is at [esp+32] and the first argument at [esp+36].
#include "bridge/asm.h"

    .intel_syntax noprefix
    .text

// void game_show_modal(heading, count, labels, selected)
    .balign 16
FUNCTION(game_show_modal)
    pushad
    mov edx, [esp+36]               // EDX = heading lines
    mov ebx, [esp+40]               // EBX = label count
    mov ecx, [esp+44]               // ECX = labels
    push OFFSET SYM(modal_action)   // stack arg 4: callback
    push 0                          // stack arg 3
    push dword ptr [esp+56]         // stack arg 2: selected (at +48, 8 bytes pushed)
    push 0                          // stack arg 1
    mov eax, 1                      // EAX = 1, as the game's own callers pass it
    call dword ptr [qd_slot_show_modal]
    popad
    ret

// void game_show_text(heading, labels, buffer, limit)
    .balign 16
FUNCTION(game_show_text)
    pushad
    mov edx, [esp+36]               // EDX = heading lines
    mov ecx, [esp+40]               // ECX = labels ("Save", "Cancel")
    mov ebx, 2                      // EBX = label count
    push -1                         // stack arg 6
    push OFFSET SYM(text_action)    // stack arg 5: callback
    push 0                          // stack arg 4
    push dword ptr [esp+60]         // stack arg 3: limit (at +48, 12 bytes pushed)
    push dword ptr [esp+60]         // stack arg 2: buffer (at +44, 16 bytes pushed)
    push 0                          // stack arg 1
    mov eax, 1                      // EAX = 1, as the game's own callers pass it
    call dword ptr [qd_slot_show_text]
    popad
    ret

// uint32_t game_call(slot, a, b): the game routine whose address is in the
// slot, one without stack arguments; EBX and ECX reach it as the caller's.
    .balign 16
FUNCTION(game_call)
    pushad
    mov esi, [esp+36]               // ESI = the slot (the routine takes nothing in ESI)
    mov eax, [esp+40]               // EAX = a
    mov edx, [esp+44]               // EDX = b
    call dword ptr [esi]            // the routine whose address the slot holds
    mov [esp+SAVED_EAX], eax        // its result survives the POPAD
    popad
    ret

// void game_text(text, x, y, align, colour)
    .balign 16
FUNCTION(game_text)
    pushad
    mov eax, [esp+36]               // EAX = text
    mov edx, [esp+40]               // EDX = x
    mov ebx, [esp+44]               // EBX = y
    xor ecx, ecx                    // ECX = 0
    push dword ptr [esp+52]         // stack arg 2: colour (at +52)
    push dword ptr [esp+52]         // stack arg 1: align (at +48, 4 bytes pushed)
    call dword ptr [qd_slot_draw_text]
    popad
    ret

// void game_rect(x, y, width, height, colour_a, colour_b): colours go A, A, B, B.
    .balign 16
FUNCTION(game_rect)
    pushad
    mov eax, [esp+36]               // EAX = x
    mov edx, [esp+40]               // EDX = y
    mov ebx, [esp+44]               // EBX = width
    mov ecx, [esp+48]               // ECX = height
    push dword ptr [esp+56]         // stack arg 4: B (at +56)
    push dword ptr [esp+60]         // stack arg 3: B (at +56, 4 bytes pushed)
    push dword ptr [esp+60]         // stack arg 2: A (at +52, 8 bytes pushed)
    push dword ptr [esp+64]         // stack arg 1: A (at +52, 12 bytes pushed)
    call dword ptr [qd_slot_draw_rect]
    popad
    ret

    NOEXECSTACK
