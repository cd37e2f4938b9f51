// Machine-level helpers of the simulated game (i386; ELF, or PE for the
// Windows build, whose C names carry a leading underscore).
#ifdef _WIN32
#define C_NAME(name) _##name
#else
#define C_NAME(name) name
#endif
    .intel_syntax noprefix
    .text

// Every simulated game routine is `call C_NAME(sim_routine_thunk); ret N`.  The frame
// handed to C_NAME(sim_routine_dispatch): EDI ESI EBP ESP EBX EDX ECX EAX EFLAGS, the
// return into the routine's stub, the game caller's return, stack arguments.
// The dispatcher may rewrite the saved registers (the result, clobbers).
    .globl C_NAME(sim_routine_thunk)
C_NAME(sim_routine_thunk):
    pushfd
    pushad
    push esp
    call C_NAME(sim_routine_dispatch)
    add esp, 4
    popad
    popfd
    ret

// A probe inside a game routine: records every register and the flags and
// changes nothing.  Frame as above, then the return behind the probe.
    .globl C_NAME(sim_probe_thunk)
C_NAME(sim_probe_thunk):
    pushfd
    pushad
    push esp
    call C_NAME(sim_probe_record)
    add esp, 4
    popad
    popfd
    ret

// void C_NAME(sim_call_asm)(uint32_t address, Regs *io, const uint32_t *args, uint32_t n):
// pushes the n stack arguments (first lowest), loads EAX EBX ECX EDX ESI EDI
// EBP and EFLAGS from io (offsets 0..24, 32), calls address, and stores the
// registers, ESP and EFLAGS at its return into io.  The arguments are then
// dropped whatever the callee did with the stack.
    .globl C_NAME(sim_call_asm)
C_NAME(sim_call_asm):
    push ebp
    push ebx
    push esi
    push edi
    mov [sim_call_frame], esp
    mov eax, [esp+20]
    mov [sim_call_target], eax
    mov ecx, [esp+24]
    mov [sim_call_io], ecx
    mov esi, [esp+28]
    mov ebx, [esp+32]
1:  test ebx, ebx
    jz 2f
    dec ebx
    push dword ptr [esi+ebx*4]
    jmp 1b
2:  mov [C_NAME(sim_call_esp_value)], esp
    push dword ptr [ecx+32]
    popfd
    mov eax, [ecx+0]
    mov ebx, [ecx+4]
    mov edx, [ecx+12]
    mov esi, [ecx+16]
    mov edi, [ecx+20]
    mov ebp, [ecx+24]
    mov ecx, [ecx+8]
    call dword ptr [sim_call_target]
    pushfd
    push eax
    mov eax, [sim_call_io]
    mov [eax+4], ebx
    mov [eax+8], ecx
    mov [eax+12], edx
    mov [eax+16], esi
    mov [eax+20], edi
    mov [eax+24], ebp
    lea ebx, [esp+8]
    mov [eax+28], ebx
    pop dword ptr [eax+0]
    pop dword ptr [eax+32]
    mov esp, [sim_call_frame]
    pop edi
    pop esi
    pop ebx
    pop ebp
    ret

    .data
    .globl C_NAME(sim_call_esp_value)
C_NAME(sim_call_esp_value): .long 0
sim_call_frame: .long 0
sim_call_target: .long 0
sim_call_io: .long 0

#ifdef __ELF__
    .section .note.GNU-stack, "", @progbits
#endif
