// Calls into a provider's code (its exports, get and set) and records what
// the callee left behind, so that a callee that breaks the cdecl contract is
// named instead of silently absorbed by a compiler-made call.
    .intel_syntax noprefix
    .text

// uint32_t qdsim_provider_call(uint32_t target, const uint32_t *args,
//                              uint32_t n, ProviderCallState *state)
// Pushes the n arguments (first lowest), loads EBX ESI EDI EBP with the
// marks in state (offsets 4..16), calls target, and stores into state:
// EAX (0), EBX ESI EDI EBP at the return (4..16), how far ESP moved (20,
// positive: the callee dropped bytes), the x87 control word before (24) and
// after (26), and the x87 environment after (28, 28 bytes: control, status,
// tag words at 28, 32, 36) and before (56, the same way).  ESP, the four registers and the x87
// environment are then put back, whatever the callee did.
// Re-entrant: the frame of the call in flight is kept on the stack and
// found again through qdsim_call_frame, which each call restores.
    .globl qdsim_provider_call
qdsim_provider_call:
    push ebp
    mov ebp, esp
    push ebx
    push esi
    push edi
    sub esp, 32                       // x87 environment before (28 bytes)
    fnstenv [esp]
    fldenv [esp]                      // fnstenv masks exceptions: undo it
    push dword ptr [qdsim_call_frame]
    mov [qdsim_call_frame], esp       // the frame: [esp] outer frame, [esp+4] env, ebp above
    mov ecx, [ebp+16]                 // n
    mov esi, [ebp+12]                 // args
1:  test ecx, ecx
    jz 2f
    dec ecx
    push dword ptr [esi+ecx*4]
    jmp 1b
2:  mov [qdsim_call_expected_esp], esp
    mov eax, [ebp+20]                 // state
    mov edx, [ebp+8]                  // target
    mov [qdsim_call_target], edx
    mov ebx, [eax+4]
    mov esi, [eax+8]
    mov edi, [eax+12]
    mov ebp, [eax+16]
    call dword ptr [qdsim_call_target]
    // Only the registers are trusted here: save them in the scratch words,
    // then find the frame again.
    mov [qdsim_call_scratch+0], eax
    mov [qdsim_call_scratch+4], ebx
    mov [qdsim_call_scratch+8], esi
    mov [qdsim_call_scratch+12], edi
    mov [qdsim_call_scratch+16], ebp
    mov eax, esp
    sub eax, [qdsim_call_expected_esp]
    mov [qdsim_call_scratch+20], eax
    mov esp, [qdsim_call_frame]
    pop dword ptr [qdsim_call_frame]  // the outer call's frame, if any
    lea ebp, [esp+44]                 // 32 bytes of env and three registers below it
    mov edx, [ebp+20]                 // state
    fnstcw [edx+26]
    fnstenv [edx+28]                  // masks exceptions; the next line undoes it
    fldenv [esp]                      // the environment as before the call
    mov ax, [esp]                     // the control word before
    mov [edx+24], ax
    mov ecx, 7
3:  mov eax, [esp+ecx*4-4]            // the environment before, at 56
    mov [edx+ecx*4+52], eax
    loop 3b
    mov eax, [qdsim_call_scratch+4]
    mov [edx+4], eax
    mov eax, [qdsim_call_scratch+8]
    mov [edx+8], eax
    mov eax, [qdsim_call_scratch+12]
    mov [edx+12], eax
    mov eax, [qdsim_call_scratch+16]
    mov [edx+16], eax
    mov eax, [qdsim_call_scratch+20]
    mov [edx+20], eax
    mov eax, [qdsim_call_scratch+0]
    mov [edx+0], eax
    add esp, 32
    pop edi
    pop esi
    pop ebx
    pop ebp
    ret

    .data
qdsim_call_frame: .long 0
qdsim_call_expected_esp: .long 0
qdsim_call_target: .long 0
qdsim_call_scratch: .long 0, 0, 0, 0, 0, 0

    .section .note.GNU-stack, "", @progbits
