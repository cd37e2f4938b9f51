// KERNEL32's RaiseException and RtlUnwind: an exception raised by code goes
// through the vectored handlers and the thread's exception chain as a fault
// does (windows/ntdll/dispatch.h), and a handler that takes one unwinds the
// handlers nearer than its own.  MSVC's C++ exceptions and __try/__except
// blocks (the handlers of its static runtime) need no more than these from
// KERNEL32.  The vectored handlers' lists: the runtime of mingw-w64's
// posix-threads g++ adds one while its DLL loads.
#include "windows/kernel32/errhandlingapi.h"
#include <stdlib.h>
#include <string.h>
#include "windows/ntdll/dispatch.h"
#include "windows/standin.h"

// The caller's registers as RaiseException's entry saved them: PUSHAD order,
// the flags, the return address, then the four stack arguments.
struct RaiseFrame {
    uint32_t edi, esi, ebp, esp, ebx, edx, ecx, eax, eflags, ret;
    uint32_t code, flags, count;
    const uint32_t *arguments;
};

extern "C" void pe_raise_exception();
extern "C" __attribute__((cdecl, force_align_arg_pointer)) void pe_raise_with(RaiseFrame *f);

asm(R"(
    .intel_syntax noprefix
    .text
    .globl pe_raise_exception
pe_raise_exception:
    pushfd
    pushad
    push esp                        # the RaiseFrame
    call pe_raise_with              # returns only when nobody continued it
    add esp, 4
    popad
    popfd
    ret 16
    .att_syntax prefix
)");

namespace pe {

const uint32_t STATUS_UNWIND = 0xc0000027;

void WINAPI RtlUnwind(void *target, void *target_ip, nt::ExceptionRecord *record, void *return_value) {
    (void)target_ip, (void)return_value; // goes on after the call, as MSVC's runtime passes it
    nt::ExceptionRecord own;
    if (!record) {
        memset(&own, 0, sizeof own);
        own.code = STATUS_UNWIND;
        own.address = uint32_t(uintptr_t(__builtin_return_address(0)));
        record = &own;
    }
    nt::unwind(uint32_t(uintptr_t(target)), *record);
}

namespace {

void *WINAPI AddVectoredExceptionHandler(uint32_t first, uint32_t handler) {
    return nt::add_vectored(nt::VECTORED_EXCEPTION, first != 0, handler);
}
uint32_t WINAPI RemoveVectoredExceptionHandler(void *handle) {
    return nt::remove_vectored(nt::VECTORED_EXCEPTION, handle);
}
void *WINAPI AddVectoredContinueHandler(uint32_t first, uint32_t handler) {
    return nt::add_vectored(nt::VECTORED_CONTINUE, first != 0, handler);
}
uint32_t WINAPI RemoveVectoredContinueHandler(void *handle) {
    return nt::remove_vectored(nt::VECTORED_CONTINUE, handle);
}

} // namespace

#define E(name) \
    { #name, (void *)&name }

std::vector<Export> exception_exports() {
    return {{"RaiseException", (void *)&pe_raise_exception},
            E(RtlUnwind),
            E(AddVectoredExceptionHandler),
            E(RemoveVectoredExceptionHandler),
            E(AddVectoredContinueHandler),
            E(RemoveVectoredContinueHandler)};
}

} // namespace pe

extern "C" __attribute__((cdecl, force_align_arg_pointer)) void pe_raise_with(RaiseFrame *f) {
    nt::Dispatch d;
    memset(&d, 0, sizeof d);
    d.record.code = f->code;
    d.record.flags = f->flags & nt::EXCEPTION_NONCONTINUABLE;
    d.record.address = f->ret;
    d.record.parameter_count = f->arguments ? (f->count < 15 ? f->count : 15) : 0;
    for (uint32_t i = 0; i < d.record.parameter_count; i++)
        d.record.parameters[i] = f->arguments[i];
    nt::Context c;
    memset(&c, 0, sizeof c);
    c.flags = 0x10007; // control, integer, segments
    c.edi = f->edi, c.esi = f->esi, c.ebx = f->ebx, c.edx = f->edx, c.ecx = f->ecx, c.eax = f->eax;
    c.ebp = f->ebp, c.eip = f->ret, c.eflags = f->eflags;
    c.esp = uint32_t(uintptr_t(&f->code)) + 16; // as at the return, the arguments popped
    asm("movl %%cs, %0; movl %%ss, %1; movl %%ds, %2; movl %%es, %3; movl %%fs, %4; movl %%gs, %5"
        : "=r"(c.cs), "=r"(c.ss), "=r"(c.ds), "=r"(c.es), "=r"(c.fs), "=r"(c.gs));
    if (nt::dispatch(d, c)) {
        nt::observe(d);
        nt_resume_context(&c);
    }
    nt::observe(d); // nobody took it: the observer ends the process
    abort();
}

// The module's own sources built for Linux (the unit tests) call RtlUnwind
// by its plain name, as the DLL calls KERNEL32's.
extern "C" void WINAPI RtlUnwind(void *target, void *target_ip, nt::ExceptionRecord *record, void *return_value) {
    pe::RtlUnwind(target, target_ip, record, return_value);
}
