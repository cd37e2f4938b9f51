// nt_resume_context(context): the thread goes on as a CONTEXT says, as
// Windows' NtContinue does after a handler continued a raised exception.
    .intel_syntax noprefix
    .text
    .globl nt_resume_context
nt_resume_context:
    mov eax, [esp+4]                // EAX = the context
    mov esp, [eax+0xc4]             // its ESP; EIP, EFLAGS and EAX wait below it
    push dword ptr [eax+0xb8]       // Eip
    push dword ptr [eax+0xc0]       // EFlags
    push dword ptr [eax+0xb0]       // Eax
    mov ebx, [eax+0xa4]
    mov ecx, [eax+0xac]
    mov edx, [eax+0xa8]
    mov esi, [eax+0xa0]
    mov edi, [eax+0x9c]
    mov ebp, [eax+0xb4]
    pop eax
    popfd
    ret

    .section .note.GNU-stack, "", @progbits
