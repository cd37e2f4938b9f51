// The guard around every call into a provider's get or set.  A provider is
// another author's DLL: its callback may be declared __stdcall (and pop its
// arguments), may not keep EBX, ESI, EDI or EBP, may change the x87 control
// word or leave the direction flag set, and may fault.  None of that may
// reach the menu, so the guard keeps what the menu needs in its own frame
// and takes it back after the call, whatever the callee did:
//
//   [record+0]   next record of the thread's exception chain (fs:[0])
//   [record+4]   guard_handler
//   [record+8]   the record of an enclosing guard, or null
//   [record+12]  the caller's x87 control word
//   [record+16]  EDI, ESI, EBX, EBP of the caller, then its return address
//
// The first two words are a structured exception registration: an exception
// of error severity in the callee (a fault, or one it raised and did not
// catch) reaches guard_handler, which takes it as an __except block does:
// RtlUnwind runs the handlers nearer than the record, unwinding (the
// callee's __finally blocks and destructors), then the guard goes on at
// guard_fault.  The callee's own handlers, nearer in the chain, see the
// exception first.  The record's address is also kept in guard_record,
// because after the call no register of the callee can be trusted.
//
// uint64_t opt_guarded_get(fn, field, value)
// uint64_t opt_guarded_set(fn, field, choice, text)
// EAX: what the callee answered (0 after a fault); EDX: 0, or the exception
// code after a fault.
#include "bridge/asm.h"

    .intel_syntax noprefix

    .data
    .balign 4
guard_record:
    .long 0
guard_code:                             // the exception guard_handler took
    .long 0

    .text

// Builds the frame above, with the callee's arguments (the COUNT words after
// the function pointer) copied below it and ESP 16-byte aligned at the call
// (a Windows callee expects only 4, qdsim's Linux code 16).
#define GUARD_ENTER(count) \
    push ebp;                           /* 55          */ \
    push ebx;                           /* 53          */ \
    push esi;                           /* 56          */ \
    push edi;                           /* 57          */ \
    sub esp, 4;                         /* 83 ec 04    */ \
    fnstcw word ptr [esp];              /* d9 3c 24    the caller's control word */ \
    push dword ptr [guard_record];      /* ff 35 imm32 enclosing guard */ \
    push OFFSET guard_handler;          /* 68 imm32    */ \
    push dword ptr fs:[0];              /* 64 ff 35 00 00 00 00 */ \
    mov fs:[0], esp;                    /* 64 89 25 00 00 00 00 the record heads the chain */ \
    mov [guard_record], esp;            /* 89 25 imm32 */ \
    lea esi, [esp+40];                  /* 8d 74 24 28 ESI = the first argument after fn */ \
    and esp, -16;                       /* 83 e4 f0    */ \
    sub esp, 16 - 4 * (count);          /* 83 ec imm8  aligned once COUNT words are pushed */

    .balign 16
FUNCTION(opt_guarded_get)
    GUARD_ENTER(2)
    push dword ptr [esi+4]              // ff 76 04    value
    push dword ptr [esi]                // ff 36       field
    call dword ptr [esi-4]              // ff 56 fc    the provider's get
    xor edx, edx                        // 31 d2       EDX = 0: it returned
    jmp guard_return

    .balign 16
FUNCTION(opt_guarded_set)
    GUARD_ENTER(3)
    push dword ptr [esi+8]              // ff 76 08    text
    push dword ptr [esi+4]              // ff 76 04    choice
    push dword ptr [esi]                // ff 36       field
    call dword ptr [esi-4]              // ff 56 fc    the provider's set
    xor edx, edx                        // 31 d2       EDX = 0: it returned
    jmp guard_return

// guard_handler goes on here once it has unwound to the record.
guard_fault:
    xor eax, eax                        // 31 c0       EAX = 0
    mov edx, [guard_code]               // 8b 15 imm32 EDX = the exception code
// The return path: ESP back at the record whatever the callee left, the
// chain as before the call, the caller's registers, flags and control word.
guard_return:
    mov esp, [guard_record]             // 8b 25 imm32 ESP = the record
    pop dword ptr fs:[0]                // 64 8f 05 00 00 00 00  the chain as before
    pop ecx                             // 59          guard_handler
    pop dword ptr [guard_record]        // 8f 05 imm32 the enclosing guard
    cld                                 // fc          DF clear, as cdecl code assumes
    fninit                              // db e3       an empty x87 stack, whatever the callee left
    fldcw word ptr [esp]                // d9 2c 24    the caller's control word
    add esp, 4                          // 83 c4 04
    pop edi                             // 5f
    pop esi                             // 5e
    pop ebx                             // 5b
    pop ebp                             // 5d
    ret                                 // c3

// EXCEPTION_DISPOSITION guard_handler(record, frame, context, dispatcher),
// cdecl, called by the system's exception dispatcher.  Exceptions of error
// severity (access violations, divide by zero, illegal instructions, stack
// overflow, a C++ exception nobody caught, raised noncontinuable) are taken
// for good: never by answering "continue execution", which Windows refuses
// for a noncontinuable exception, but by unwinding the handlers nearer than
// the record and going on at guard_fault, the dispatcher's frames left
// behind on the stack below.  Anything else, and the unwinding of someone
// else's handler, goes on to the next handler.
    .balign 16
guard_handler:
    mov eax, [esp+4]                    // 8b 44 24 04  EAX = the exception record
    test dword ptr [eax+4], 6           // f7 40 04 06 00 00 00  unwinding or exit-unwinding
    jnz 1f
    mov ecx, [eax]                      // 8b 08       ECX = ExceptionCode
    cmp ecx, 0xc0000000                 // 81 f9 00 00 00 c0  severity error
    jb 1f
    mov [guard_code], ecx               // 89 0d imm32 guard_code = ECX, for guard_fault
    push 0                              // 6a 00       ReturnValue
    push eax                            // 50          ExceptionRecord
    push OFFSET guard_fault             // 68 imm32    TargetIp (32-bit RtlUnwind returns to its caller)
    push dword ptr [esp+20]             // ff 74 24 14 TargetFrame: the established frame, the record
    call RTL_UNWIND                     // ff 15 imm32 KERNEL32!RtlUnwind (stdcall)
    jmp guard_fault                     // eb rel8     its registers restored from the record
1:  mov eax, 1                          // b8 01 00 00 00  ExceptionContinueSearch
    ret

    NOEXECSTACK
